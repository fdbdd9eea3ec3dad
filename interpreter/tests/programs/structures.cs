// Copy semantics of module structures where a value is fresh, shared or reached through an
// address: every location keeps its own value whatever happens to the others.
using System;
using System.Collections.Generic;

namespace Programs.Copies {

public struct Cell {
  public int X;
  public Inner In;
  public Cell(int x) {
    X = x;
    In = new Inner { Y = x * 10 };
  }
  public void Bump() {
    X++;
    In.Y++;
  }
  public Cell Copy() { return this; }
  public int Sum() { return X + In.Y; }
}

public struct Inner {
  public int Y;
}

class Holder {
  public Cell Value;
}

public static class Structures {
  static Cell Make(int x) { return new Cell(x); }

  static int Mutate(Cell c) {
    c.X = 100;
    c.In.Y = 200;
    return c.Sum();
  }

  static void MutateRef(ref Cell c) { c.X = -1; }

  static int ReadArgument(Cell a, Cell b) {
    a.X += b.X;
    return a.X + a.In.Y + b.In.Y;
  }

  static string Show(Cell c) { return c.X + "/" + c.In.Y; }

  public static int Run() {
    Cell s = Make(1);
    Cell t = s;
    t.X = 5;
    t.In.Y = 55;
    Console.WriteLine("assigned " + Show(s) + " " + Show(t));

    Cell[] cells = new Cell[2];
    cells[0] = s;
    s.X = 9;
    cells[1] = Make(2);
    Cell fromArray = cells[1];
    fromArray.Bump();
    Console.WriteLine("array " + Show(cells[0]) + " " + Show(cells[1]) + " " + Show(fromArray));

    var holder = new Holder();
    holder.Value = s;
    s.X = 11;
    Cell fromField = holder.Value;
    fromField.In.Y = 77;
    holder.Value.Bump();
    Console.WriteLine("field " + Show(holder.Value) + " " + Show(fromField) + " " + Show(s));

    Console.WriteLine("by value " + Mutate(s) + " " + Show(s) + " " + Mutate(Make(3)));
    MutateRef(ref s);
    Console.WriteLine("by ref " + Show(s));
    Console.WriteLine("arguments " + ReadArgument(s, s) + " " + Show(s));

    object boxed = s;
    s.X = 3;
    Cell unboxed = (Cell)boxed;
    unboxed.X = 4;
    Console.WriteLine("boxed " + Show((Cell)boxed) + " " + Show(s) + " " + Show(unboxed));

    var list = new List<Cell>();
    list.Add(s);
    list.Add(Make(6));
    s.X = 8;
    Cell fromList = list[1];
    fromList.X = 60;
    Console.WriteLine("list " + Show(list[0]) + " " + Show(list[1]) + " " + Show(fromList));

    Cell copy = s.Copy();
    copy.Bump();
    s.Bump();
    Cell again = Make(7).Copy();
    again.Bump();
    Console.WriteLine("this " + Show(s) + " " + Show(copy) + " " + Show(again));

    Cell a = Make(4), b = a;
    a.In.Y = 1;
    b.In = a.In;
    a.In.Y = 2;
    Console.WriteLine("nested " + Show(a) + " " + Show(b));
    return s.Sum() + copy.Sum() + a.Sum() + b.Sum();
  }
}

}  // namespace Programs.Copies
