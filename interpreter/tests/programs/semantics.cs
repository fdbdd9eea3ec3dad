// The execution rules a module relies on without naming them: array initialisers, a structure's
// own `this`, type tests, array interfaces, type initialisers, filters, float conversions,
// seeded random sequences and delegates of many parameters.
using System;
using System.Collections.Generic;

namespace Programs {
  public enum Shade : byte { Light = 1, Mid = 2, Dark = 3 }

  // A structure whose methods use `this` as a whole value.
  public struct Cell {
    public int Row, Column;
    public Cell(int row, int column) { Row = row; Column = column; }
    public Cell Self() { return this; }
    public static bool operator ==(Cell a, Cell b) { return a.Row == b.Row && a.Column == b.Column; }
    public static bool operator !=(Cell a, Cell b) { return !(a == b); }
    public bool Same(Cell other) { return this == other; }
    public static Cell Step(Cell c) { return new Cell(c.Row + 1, c.Column + 1); }
    public Cell Next() { return Step(this); }
    public void Become(Cell other) { this = other; }
    public void Reset() { this = default(Cell); }
    public void Shift() { Cell copy = this; copy.Row += 10; Become(copy); }
    public override bool Equals(object o) {
      if (!(o is Cell)) return false;
      Cell c = (Cell)o;
      return c.Row == Row && c.Column == Column;
    }
    public override int GetHashCode() { return Row * 31 + Column; }
    public override string ToString() { return "(" + Row + "," + Column + ")"; }
  }

  public struct Holder {
    public Cell Inner;
    public string Name;
    public Holder Copy() { Holder h = this; h.Inner.Row = 99; return h; }
  }

  public static class Semantics {
    // The compiler pads each initialiser's data to a multiple of four bytes.
    static readonly byte[] Bytes = { 250, 251, 252, 253, 254, 255 };
    static readonly sbyte[] Signed = { -1, -2, -3, -4, -5 };
    static readonly short[] Shorts = { 1, -2, 3 };
    static readonly ushort[] Wide = { 65535, 1, 2, 3, 4 };
    static readonly char[] Letters = { 'a', 'b', 'c' };
    static readonly bool[] Five = { true, false, true, true, false };
    static readonly bool[] Seven = { true, false, true, true, false, false, true };
    static readonly Shade[] Shades = { Shade.Dark, Shade.Light, Shade.Mid, Shade.Dark, Shade.Mid };
    static readonly long[] Longs = { long.MinValue, 1, long.MaxValue };
    static readonly double[] Doubles = { 0.5, -1.25, 3 };

    static void Initialisers() {
      Console.WriteLine("bytes " + Bytes.Length + " " + Bytes[0] + " " + Bytes[5]);
      Console.WriteLine("signed " + Signed.Length + " " + Signed[4]);
      Console.WriteLine("shorts " + Shorts.Length + " " + Shorts[1] + " " + Shorts[2]);
      Console.WriteLine("wide " + Wide.Length + " " + Wide[0] + " " + Wide[4]);
      Console.WriteLine("letters " + new string(Letters));
      Console.WriteLine("bools " + Five.Length + " " + Five[3] + " " + Five[4] + " " + Seven.Length + " " + Seven[6]);
      Console.WriteLine("shades " + Shades.Length + " " + Shades[0] + " " + Shades[4]);
      Console.WriteLine("longs " + Longs[0] + " " + Longs[2] + " doubles " + Doubles[1] + " " + Doubles[2]);
    }

    static void Structures() {
      Cell c = new Cell(1, 2);
      Cell self = c.Self();
      self.Row = 7;
      Console.WriteLine("self " + c + " " + self);
      Console.WriteLine("same " + c.Same(new Cell(1, 2)) + " " + c.Same(new Cell(2, 2)));
      Console.WriteLine("next " + c.Next() + " " + c);
      c.Become(new Cell(5, 6));
      Console.WriteLine("become " + c);
      c.Shift();
      Console.WriteLine("shift " + c);
      c.Reset();
      Console.WriteLine("reset " + c);
      Console.WriteLine("equals " + new Cell(3, 4).Equals(new Cell(3, 4)) + " " + new Cell(3, 4).Equals(new Cell(3, 5)) + " " + new Cell(3, 4).Equals("x"));
      Cell[] cells = { new Cell(1, 1), new Cell(2, 2) };
      cells[1].Become(cells[0]);
      cells[0].Reset();
      Console.WriteLine("elements " + cells[0] + " " + cells[1]);
      Holder h = new Holder { Inner = new Cell(1, 1), Name = "h" };
      Holder copy = h.Copy();
      h.Inner.Become(new Cell(4, 4));
      Console.WriteLine("holder " + h.Inner + " " + copy.Inner + " " + copy.Name);
      var names = new Dictionary<Cell, string>();
      names[new Cell(1, 1)] = "one";
      names[new Cell(2, 2)] = "two";
      names[new Cell(1, 1)] = "uno";
      Console.WriteLine("keys " + names.Count + " " + names[new Cell(1, 1)] + " " + names.ContainsKey(new Cell(2, 2)) + " " + names.ContainsKey(new Cell(3, 3)));
    }

    static void Section(string name, Action run) {
      try {
        run();
      } catch (Exception e) {
        Console.WriteLine(name + " failed: " + e.GetType().FullName + ": " + e.Message);
      }
    }

    public static int Run() {
      Section("initialisers", Initialisers);
      Section("structures", Structures);
      return 0;
    }
  }
}
