// Generic methods of the module run with their own type arguments: every line prints something
// else when a method's type parameter is taken for Object. Generic delegate types of the module
// too.
using System;
using System.Collections.Generic;
using System.Threading;

namespace Programs {
  public enum Colour { Red, Green, Blue }

  public delegate T Maker<T>(int n);
  public delegate T Sink<T>(List<T> items, T[] more);

  public class Cell<T> {
    public T Value;
    public Cell(T value) { Value = value; }
    // The class's argument and the method's together.
    public KeyValuePair<T, U> With<U>(U other) { return new KeyValuePair<T, U>(Value, other); }
    public static string Names<U>() { return typeof(T).Name + "/" + typeof(U).Name; }
    public bool Holds<U>() { return Value is U; }
    public delegate T Getter();
    public Getter Get() { return () => Value; }
  }

  public class Counter {
    public int Start = 5;
    public Counter() { Start += 1; }
  }

  public class Grade : IComparable<Grade>, IEquatable<Grade> {
    public int Value;
    public Grade(int value) { Value = value; }
    public int CompareTo(Grade other) { return Value.CompareTo(other.Value); }
    public bool Equals(Grade other) { return other != null && Value == other.Value; }
    public override string ToString() { return "g" + Value; }
  }

  public interface IStep {
    void Step();
    int Count { get; }
  }

  public struct Walker : IStep {
    public int Steps;
    public void Step() { Steps++; }
    public int Count { get { return Steps; } }
  }

  public struct Spot {
    public int X;
  }

  public static class Tally<T> {
    public static int Count;
  }

  public class Namer {
    public virtual string Name<T>() { return "namer " + typeof(T).Name; }
  }

  public class LoudNamer : Namer {
    public override string Name<T>() { return "loud " + typeof(T).Name.ToUpper(); }
  }

  public interface IMaker {
    List<T> Make<T>(T first);
  }

  public class Maker : IMaker {
    public List<T> Make<T>(T first) { return new List<T> { first }; }
  }

  public static class GenericMethods {
    static string NameOf<T>() { return typeof(T).Name; }
    static object Made<T>() { return new List<T>(); }
    static T Default<T>() { return default(T); }
    static bool Is<T>(object o) { return o is T; }
    static object Boxed<T>(T v) { return v; }
    static T Max<T>(T a, T b) where T : IComparable<T> { return a.CompareTo(b) >= 0 ? a : b; }
    static bool Same<T>(T a, T b) where T : IEquatable<T> { return a.Equals(b); }
    static string Describe<T>(T v) { return NameOf<T>() + ":" + v; }
    static string Pair<A, B>(A a, B b) { return Describe(a) + "," + Describe(b) + "," + NameOf<List<B>>(); }
    static int Count<T>() { return ++Tally<T>.Count; }
    static T[] Grow<T>(T[] items, T extra) {
      Array.Resize(ref items, items.Length + 1);
      items[items.Length - 1] = extra;
      return items;
    }
    static T Swap<T>(ref T slot, T value) where T : class { return Interlocked.Exchange(ref slot, value); }
    static IEnumerable<T> Repeat<T>(T v, int n) {
      for (int i = 0; i < n; i++) yield return v;
    }
    static Func<string> Later<T>(T v) { return () => typeof(T).Name + "=" + v; }
    static Maker<T> Constant<T>(T v) { return n => v; }
    static T Fresh<T>() where T : new() { return new T(); }
    static string Show<T>(T v) { return v.ToString(); }
    static void Exchange<T>(ref T a, ref T b) {
      T held = a;
      a = b;
      b = held;
    }
    // A structure argument is the callee's own copy.
    static int StepTwice<T>(T walker) where T : IStep {
      walker.Step();
      walker.Step();
      return walker.Count;
    }
    static string Text(int n) { return "n" + n; }

    // Each level instantiates the next over a construction of the last: without end unless capped.
    public static int Deep<T>(int n) { return n == 0 ? 0 : 1 + Deep<Cell<T>>(n - 1); }
    public static int Expand(string levels) { return Deep<int>(int.Parse(levels)); }

    public static int Run() {
      Console.WriteLine("name " + NameOf<int>() + " " + NameOf<string>() + " " + NameOf<Cell<int>>());
      Console.WriteLine("made " + (Made<int>() is List<int>) + " " + (Made<string>() is List<int>));
      Console.WriteLine("default [" + Default<int>() + "] [" + (Default<string>() == null) + "] [" +
                        Default<double>() + "] [" + Default<Colour>() + "]");
      Console.WriteLine("is " + Is<string>(5) + " " + Is<int>(5) + " " + Is<Cell<int>>(new Cell<int>(1)) +
                        " " + Is<Cell<string>>(new Cell<int>(1)));
      Console.WriteLine("boxed " + Boxed(Colour.Blue) + " " + Boxed(7).GetType().Name + " " +
                        Boxed(2.5f).GetType().Name);
      Console.WriteLine("max " + Max(3, 7) + " " + Max("pear", "apple") + " " + Max(-1.5, -2.5) + " " +
                        Max(new Grade(9), new Grade(2)) + " " + Max(new Grade(2), new Grade(9)));
      Console.WriteLine("same " + Same(2, 2) + " " + Same("a", "b") + " " + Same(new Grade(3), new Grade(3)) +
                        " " + Same(new Grade(3), null) + " " + Same(1.5, 1.5));
      Console.WriteLine("describe " + Describe(1.5) + " " + Pair(Colour.Green, "x"));
      Count<int>();
      Count<int>();
      Count<string>();
      Console.WriteLine("count " + Tally<int>.Count + " " + Tally<string>.Count + " " + Tally<long>.Count);
      int[] grown = Grow(new int[] { 1, 2 }, 3);
      string[] words = Grow(new string[] { "a" }, "b");
      Console.WriteLine("grow " + grown.Length + " " + grown[2] + " " + string.Join(",", words));
      string slot = "old";
      string was = Swap(ref slot, "new");
      Console.WriteLine("swap " + was + " " + slot);
      string repeated = "";
      foreach (Colour c in Repeat(Colour.Red, 2)) repeated += c;
      Console.WriteLine("new " + Fresh<Counter>().Start + " " + Fresh<int>() + " " + Fresh<Spot>().X + " " +
                        Fresh<List<string>>().Count + " " + Fresh<Colour>() + " " + Fresh<double>());
      int one = 1, two = 2;
      string left = "l", right = "r";
      Exchange(ref one, ref two);
      Exchange(ref left, ref right);
      Walker walker = new Walker();
      int inside = StepTwice(walker);
      Console.WriteLine("value " + Show(Colour.Blue) + " " + Show(3) + " " + Show(new Grade(4)) + " " + one +
                        two + left + right + " " + inside + " " + walker.Steps);
      Console.WriteLine("repeat " + repeated + " " + Later(4)() + " " + Later("s")());

      Cell<int> cell = new Cell<int>(4);
      Console.WriteLine("cell " + cell.With("x") + " " + Cell<long>.Names<Colour>() + " " +
                        cell.Holds<int>() + " " + cell.Holds<string>());
      Namer namer = new LoudNamer();
      Console.WriteLine("virtual " + namer.Name<int>() + " " + new Namer().Name<string>());
      IMaker maker = new Maker();
      object made = maker.Make(2.5);
      Console.WriteLine("interface " + (made is List<double>) + " " + maker.Make("m")[0]);

      Maker<string> text = Text;
      Maker<int> square = n => n * n;
      Console.WriteLine("delegate " + text(3) + " " + square(4) + " " + Constant(Colour.Blue)(0) + " " +
                        ((object)square is Maker<int>) + " " + ((object)square is Maker<string>) + " " +
                        text.GetType().Name + " " + cell.Get()());
      Sink<int> sink = (items, more) => items[0] + more[1];
      Sink<string> join = (items, more) => items[0] + more[1];
      Console.WriteLine("sink " + sink(new List<int> { 5 }, new int[] { 6, 7 }) + " " +
                        join(new List<string> { "a" }, new string[] { "b", "c" }));
      return Tally<int>.Count;
    }
  }
}
