// The execution rules a module relies on without naming them: array initialisers, a structure's
// own `this`, type tests, array interfaces, type initialisers, filters, float conversions,
// seeded random sequences and delegates of many parameters.
using System;
using System.Collections;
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

  public class Level : IComparable<Level>, IComparable {
    public int Value;
    public int CompareTo(Level other) { return Value.CompareTo(other.Value); }
    public int CompareTo(object other) { return CompareTo((Level)other); }
  }

  public struct Chair {
    public int Number;
    public string Name;
  }

  public struct Holder {
    public Cell Inner;
    public string Name;
    public Holder Copy() { Holder h = this; h.Inner.Row = 99; return h; }
  }

  public delegate int FiveWay(int a, int b, int c, int d, int e);
  public delegate void SixWay(string a, int b, int c, int d, int e, Cell f);
  public delegate T Pick<T>(T a, T b, T c, T d, T e);

  public static class Faulty {
    public static int Value = 5;
    static Faulty() {
      Value = 7;
      if (Value == 7) throw new InvalidOperationException("no table");
    }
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

    static string Test(object o) {
      string s = "";
      if (o is Shade) s += " Shade";
      if (o as Shade? != null) s += " Shade?";
      if (o as Cell? != null) s += " Cell?";
      if (o as int? != null) s += " int?";
      if (o is Enum) s += " Enum";
      if (o is ValueType) s += " ValueType";
      if (o is IComparable) s += " IComparable";
      if (o is IComparable<int>) s += " IComparable<int>";
      if (o is IComparable<string>) s += " IComparable<string>";
      if (o is IComparable<Level>) s += " IComparable<Level>";
      if (o is IEquatable<int>) s += " IEquatable<int>";
      if (o is IEquatable<string>) s += " IEquatable<string>";
      if (o is IFormattable) s += " IFormattable";
      if (o is ICloneable) s += " ICloneable";
      if (o is IEnumerable) s += " IEnumerable";
      if (o is IEnumerable<char>) s += " IEnumerable<char>";
      if (o is IEnumerable<int>) s += " IEnumerable<int>";
      if (o is IList) s += " IList";
      if (o is ICollection) s += " ICollection";
      if (o is IList<int>) s += " IList<int>";
      if (o is ICollection<int>) s += " ICollection<int>";
      if (o is IReadOnlyList<int>) s += " IReadOnlyList<int>";
      if (o is IReadOnlyCollection<int>) s += " IReadOnlyCollection<int>";
      if (o is IList<string>) s += " IList<string>";
      if (o is Array) s += " Array";
      return s;
    }

    static void TypeTests() {
      object[] values = { Shade.Mid, new Cell(1, 2), 5, 'c', true, 2.5, "text", new int[] { 1 },
                          new string[] { "a" }, new List<int>(), new Level() };
      foreach (object o in values) Console.WriteLine("is" + Test(o));
      Console.WriteLine("none" + Test(null));
      Shade? shade = (object)Shade.Dark as Shade?;
      Cell? cell = (object)new Cell(3, 4) as Cell?;
      Console.WriteLine("as " + shade.Value + " " + cell.Value + " " + ((object)5 as Shade?).HasValue);
      Console.WriteLine("compare " + ((IComparable)"b").CompareTo("a") + " " + ((IComparable<int>)4).CompareTo(5) + " " + ((IComparable)Shade.Light).CompareTo(Shade.Dark));
      string joined = "";
      foreach (char c in (IEnumerable<char>)"abc") joined += c + ".";
      Console.WriteLine("chars " + joined);
    }

    static void ArrayInterfaces() {
      IList<int> list = new int[] { 9, 8, 7 };
      Console.WriteLine("list " + list.Count + " " + list[1] + " " + list.IndexOf(7) + " " + list.Contains(8) + " " + list.Contains(1));
      list[0] = 4;
      int sum = 0;
      foreach (int v in list) sum += v;
      Console.WriteLine("sum " + sum);
      ICollection<string> names = new string[] { "a", "b" };
      Console.WriteLine("names " + names.Count + " " + names.Contains("b"));
      IReadOnlyList<Cell> cells = new Cell[] { new Cell(1, 1), new Cell(2, 2) };
      Console.WriteLine("cells " + cells.Count + " " + cells[1]);
      try {
        list.Add(1);
      } catch (NotSupportedException e) {
        Console.WriteLine("add: " + e.Message);
      }
      IList untyped = new int[] { 3, 4 };
      Console.WriteLine("untyped " + untyped.Count + " " + untyped[1] + " " + untyped.Contains(3));
    }

    static void StructureValues() {
      var chairs = new Dictionary<int, Chair>();
      chairs[1] = new Chair { Number = 3, Name = "north" };
      Chair seat;
      Console.WriteLine("found " + chairs.TryGetValue(1, out seat) + " " + seat.Number + " " + seat.Name);
      seat.Number = 9;
      Console.WriteLine("kept " + chairs[1].Number);
      Console.WriteLine("missing " + chairs.TryGetValue(2, out seat) + " " + seat.Number + " " + (seat.Name == null));
      var byCell = new Dictionary<Cell, Chair>();
      byCell[new Cell(1, 1)] = new Chair { Number = 5, Name = "east" };
      Console.WriteLine("keyed " + byCell.TryGetValue(new Cell(1, 1), out seat) + " " + seat.Name);
    }

    static void TypeInitializers() {
      for (int i = 0; i < 3; i++) {
        try {
          Console.WriteLine("value " + Faulty.Value);
        } catch (TypeInitializationException e) {
          Console.WriteLine("initializer " + e.Message + " / " + e.InnerException.GetType().Name + ": " + e.InnerException.Message);
        }
      }
      try {
        Faulty.Value = 1;
      } catch (Exception e) {
        Console.WriteLine("store " + e.GetType().Name + " " + (e is SystemException));
      }
    }

    static void Conversions() {
      double[] values = { 1e20, -1e20, double.NaN, double.PositiveInfinity, double.NegativeInfinity,
                          3e9, -3e9, 5e9, 1e19, -1.0, -1.5, 2.9, 40000.0, 300.7, 9.3e18, 1.8e19 };
      foreach (double d in values) {
        float f = (float)d;
        Console.WriteLine(d + ": " + (int)d + " " + (long)d + " " + (uint)d + " " + (ulong)d + " " +
                          (short)d + " " + (ushort)d + " " + (sbyte)d + " " + (byte)d + " " +
                          (int)(char)d + " | " + (int)f + " " + (long)f + " " + (uint)f + " " + (ulong)f);
      }
      try {
        double big = 1e20;
        Console.WriteLine(checked((int)big));
      } catch (OverflowException) {
        Console.WriteLine("checked overflow");
      }
    }

    static int Sum(int a, int b, int c, int d, int e) { return a + b + c + d + e; }
    static string Middle(string a, string b, string c, string d, string e) { return c; }

    static void ManyParameters() {
      FiveWay sum = Sum;
      int scale = 10;
      FiveWay product = (a, b, c, d, e) => a * b * c * d * e * scale;
      Console.WriteLine("five " + sum(1, 2, 3, 4, 5) + " " + product(1, 2, 3, 4, 5));
      string log = "";
      SixWay six = (a, b, c, d, e, f) => log += a + (b + c + d + e) + f;
      six += (a, b, c, d, e, f) => log += "|" + f.Row;
      six("x", 1, 2, 3, 4, new Cell(7, 8));
      Console.WriteLine("six " + log);
      Pick<string> pick = Middle;
      Console.WriteLine("pick " + pick("a", "b", "c", "d", "e"));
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
      Section("type tests", TypeTests);
      Section("array interfaces", ArrayInterfaces);
      Section("structure values", StructureValues);
      Section("type initializers", TypeInitializers);
      Section("conversions", Conversions);
      Section("many parameters", ManyParameters);
      return 0;
    }
  }
}
