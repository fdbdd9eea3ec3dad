// Recursion, virtual and interface dispatch, static constructors and structs passed by value.
using System;
using System.Collections.Generic;

namespace Programs {
  public interface IShape {
    int Area();
  }

  public abstract class Shape : IShape {
    public abstract int Area();
    public virtual string Name() { return "shape"; }
  }

  public class Square : Shape {
    int side;
    public Square(int side) { this.side = side; }
    public override int Area() { return side * side; }
    public override string Name() { return "square"; }
  }

  public class Rect : Shape {
    protected int w, h;
    public Rect(int w, int h) { this.w = w; this.h = h; }
    public override int Area() { return w * h; }
  }

  public class Tile : Rect {
    public Tile() : base(2, 3) {}
    public new string Name() { return "tile"; }
  }

  public class Explicit : IShape {
    int IShape.Area() { return 42; }
    public int Area() { return 7; }
  }

  // A newslot method starts a chain of overrides of its own, which callers of the base method do
  // not reach.
  public interface IKind {
    string Kind();
  }

  // A class that does not list the interface again keeps its base's implementation of it.
  public class Plain : IKind {
    public virtual string Kind() { return "plain"; }
  }

  public class Fresh : Plain {
    public new virtual string Kind() { return "fresh"; }
  }

  public class Later : Fresh {
    public override string Kind() { return "later"; }
  }

  public class Relisted : Later, IKind {
    public new string Kind() { return "relisted"; }
  }

  public interface IHold<T> {
    T Held();
  }

  public interface IFront {
    string Face();
    string Face(int side);
    string Face(string side);
  }

  public interface IBack {
    string Face();
  }

  public class TwoFaced : IFront, IBack, IHold<int>, IHold<string> {
    int IHold<int>.Held() { return 5; }
    string IHold<string>.Held() { return "five"; }
    string IFront.Face() { return "front"; }
    string IFront.Face(int side) { return "side " + side; }
    string IFront.Face(string side) { return "named " + side; }
    string IBack.Face() { return "back"; }
  }

  public struct Vec {
    public int X, Y;
    public Vec(int x, int y) { X = x; Y = y; }
    public void Bump() { X += 100; }
  }

  public static class Registry {
    public static int Loaded;
    public static readonly int[] Primes = { 2, 3, 5, 7, 11 };
    static Registry() { Loaded = 99; Console.WriteLine("Registry ready"); }
  }

  public static class Calls {
    static int Fib(int n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

    static void Mutate(Vec v) { v.X = -1; }
    static void MutateRef(ref Vec v) { v.X = -2; }
    static void Split(int total, out int half, out int rest) {
      half = total / 2;
      rest = total - half;
    }

    public static int Run() {
      Console.WriteLine("fib " + Fib(20));
      Shape[] shapes = { new Square(3), new Rect(2, 5), new Tile() };
      int sum = 0;
      foreach (Shape s in shapes) {
        sum += s.Area();
        Console.WriteLine(s.Name() + " " + s.Area());
      }
      IShape i = new Explicit();
      Console.WriteLine("explicit " + i.Area() + " " + new Explicit().Area());
      Plain plain = new Later();
      Fresh fresh = new Later();
      Console.WriteLine("slots " + plain.Kind() + " " + fresh.Kind() + " " + ((Plain)new Fresh()).Kind());
      IKind[] kinds = { new Plain(), new Fresh(), new Later(), new Relisted() };
      foreach (IKind k in kinds) Console.Write(k.Kind() + " ");
      Console.WriteLine();
      TwoFaced two = new TwoFaced();
      IFront front = two;
      Console.WriteLine("faces " + front.Face() + " " + ((IBack)two).Face() + ", " + front.Face(2) +
                        ", " + front.Face("top") + ", " + ((IHold<int>)two).Held() + " " +
                        ((IHold<string>)two).Held());
      Tile t = new Tile();
      Console.WriteLine(t.Name() + " " + ((Shape)t).Name());
      Vec a = new Vec(1, 2);
      Vec b = a;
      b.X = 5;
      Mutate(a);
      Console.WriteLine("vec " + a.X + " " + b.X);
      MutateRef(ref a);
      a.Bump();
      Console.WriteLine("vec " + a.X);
      Vec[] vs = new Vec[2];
      vs[1].X = 8;
      vs[1].Bump();
      Console.WriteLine("array vec " + vs[0].X + " " + vs[1].X);
      List<Vec> kept = new List<Vec>();
      kept.Add(a);
      vs[0] = a;
      a.X = -5;
      Console.WriteLine("copies " + kept[0].X + " " + vs[0].X + " " + a.X);
      int half, rest;
      Split(9, out half, out rest);
      Console.WriteLine("split " + half + " " + rest);
      Console.WriteLine("before static");
      Console.WriteLine("static " + Registry.Loaded + " " + Registry.Primes[4]);
      return sum;
    }
  }
}
