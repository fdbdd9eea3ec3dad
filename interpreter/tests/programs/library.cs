// Core-library members game modules use, each printed as the platform prints it.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Programs.Library {
  [Flags]
  public enum Access { None = 0, Read = 1, Write = 2, Run = 4 }
  public enum Colour { Red, Green, Blue }

  public class Table {
    public event EventHandler Opened;
    public event EventHandler<Seated> Joined;
    public void Open() {
      if (Opened != null) Opened(this, EventArgs.Empty);
    }
    public void Join(string name) {
      EventHandler<Seated> handler = Joined;
      if (handler != null) handler(this, new Seated { Name = name });
    }
  }

  public class Seated {
    public string Name;
  }

  public class CaseBlind : IEqualityComparer<string> {
    public int Calls;
    public bool Equals(string a, string b) { Calls++; return a.ToLower() == b.ToLower(); }
    public int GetHashCode(string s) { return s.ToLower().GetHashCode(); }
  }

  public struct Pos {
    public int X, Y;
  }

  public class ByX : IEqualityComparer<Pos> {
    public bool Equals(Pos a, Pos b) { return a.X == b.X; }
    public int GetHashCode(Pos p) { return p.X; }
  }

  public static class Members {
    static void Show(string name, Func<object> value) {
      try {
        Console.WriteLine(name + " " + value());
      } catch (Exception e) {
        Console.WriteLine(name + " threw " + e.GetType().Name + ": " + e.Message);
      }
    }

    static void Strings() {
      string padded = "  x y  ";
      Console.WriteLine("[" + padded.TrimStart() + "][" + padded.TrimEnd() + "][" + padded.Trim() + "]");
      Console.WriteLine("[" + "--a-b--".Trim('-') + "][" + "--a-b--".TrimStart('-') + "][" + "--a-b--".TrimEnd('-') + "]");
      Console.WriteLine("[" + "xxyxx".TrimStart('x', 'y') + "][" + "".TrimEnd() + "]");
      Show("join", () => string.Join<int>(",", new List<int> { 1, 2, 3 }));
      Show("chars", () => new string(new[] { 'a', 'b', 'c', 'd' }, 1, 2) + "|" + new string(new[] { 'a' }, 1, 0) + "|");
      Show("chars out of range", () => new string(new[] { 'a', 'b' }, 1, 2));
      Show("words", () => bool.TrueString + " " + bool.FalseString);
      Show("digits", () => char.GetNumericValue('7') + " " + char.GetNumericValue('x'));
      Show("hex", () => int.Parse("ff", NumberStyles.HexNumber) + " " + int.Parse("7FFFFFFF", NumberStyles.HexNumber) + " " + int.Parse("FFFFFFFF", NumberStyles.HexNumber) + " " + byte.Parse("c8", NumberStyles.HexNumber) + " " + long.Parse(" 1f ", NumberStyles.HexNumber));
      Show("hex fault", () => int.Parse("fg", NumberStyles.HexNumber));
      Show("hex overflow", () => int.Parse("100000000", NumberStyles.HexNumber));
      Show("integer style", () => int.Parse(" -12 ", NumberStyles.Integer));
      Show("bases", () => Convert.ToString(255, 16) + " " + Convert.ToString(5, 2) + " " + Convert.ToString(-1, 16) + " " + Convert.ToString(8L, 8) + " " + Convert.ToString((short)-2, 2) + " " + Convert.ToString((byte)200, 16) + " " + Convert.ToString(-15, 10));
      Show("bad base", () => Convert.ToString(5, 3));
      Show("ordinal", () => string.CompareOrdinal("a", "B") + " " + string.CompareOrdinal("abc", "ab") + " " + string.CompareOrdinal(null, "a") + " " + string.CompareOrdinal("x", "x"));
    }

    static void Enums() {
      Access both = Access.Read | Access.Write;
      Show("has flag", () => both.HasFlag(Access.Write) + " " + both.HasFlag(Access.Run) + " " + both.HasFlag(Access.None));
      Colour c;
      Show("try parse", () => Enum.TryParse("Blue", out c) + " " + c);
      Show("try parse case", () => Enum.TryParse("green", true, out c) + " " + c + " " + Enum.TryParse("green", out c) + " " + c);
      Show("try parse number", () => Enum.TryParse("1", out c) + " " + c);
      Show("try parse none", () => Enum.TryParse(null, out c) + " " + c + " " + Enum.TryParse("", out c));
      Access a;
      Show("try parse flags", () => Enum.TryParse("Read, Run", out a) + " " + a);
      DayOfWeek day = DayOfWeek.Friday;
      StringComparison comparison = StringComparison.OrdinalIgnoreCase;
      Show("native enums", () => day.ToString() + " " + DayOfWeek.Monday.ToString() + " " + comparison.ToString() + " " + ((DayOfWeek)9).ToString() + " " + day);
    }

    static void Faults() {
      Show("argument", () => new ArgumentException("bad", "card").ParamName + " / " + new ArgumentException("bad", "card").Message);
      Show("argument plain", () => new ArgumentException("bad").ParamName == null);
      Show("null", () => new ArgumentNullException("deck").ParamName + " / " + new ArgumentNullException("deck").Message);
      Show("null message", () => new ArgumentNullException("deck", "no deck").Message);
      Show("range", () => new ArgumentOutOfRangeException("seat").Message + " / " + new ArgumentOutOfRangeException("seat", "too far").ParamName);
      Show("inner", () => new ArgumentException("outer", "p", new TimeoutException()).InnerException.Message);
      Show("timeout", () => new TimeoutException("late").Message + " " + (new TimeoutException() is SystemException));
      try {
        "abc".Substring(5);
      } catch (ArgumentOutOfRangeException e) {
        Console.WriteLine("library fault names " + e.ParamName);
      }
      try {
        throw new ArgumentNullException("hand");
      } catch (ArgumentException e) {
        Console.WriteLine("caught " + e.ParamName);
      }
    }

    static string Listed<T>(IEnumerable<T> items) { return string.Join(",", items); }

    static void Sets() {
      var set = new HashSet<int> { 1, 2, 3 };
      Show("overlaps", () => set.Overlaps(new[] { 3, 4 }) + " " + set.Overlaps(new int[0]) + " " + set.Overlaps(new[] { 9 }));
      Show("subset", () => set.IsSubsetOf(new[] { 1, 2, 3, 4 }) + " " + set.IsSubsetOf(new[] { 1, 2 }) + " " + set.IsSubsetOf(new[] { 3, 2, 1, 1 }) + " " + set.IsProperSubsetOf(new[] { 1, 2, 3, 3 }));
      Show("superset", () => set.IsSupersetOf(new[] { 1, 1, 2 }) + " " + set.IsSupersetOf(new[] { 5 }) + " " + set.IsProperSupersetOf(new[] { 1, 2 }) + " " + set.SetEquals(new[] { 3, 2, 1 }));
      Show("symmetric", () => {
        var s = new HashSet<int> { 1, 2, 3 };
        s.SymmetricExceptWith(new[] { 3, 4, 4, 5 });
        return Listed(s);
      });
      Show("null other", () => set.Overlaps(null));
    }

    static void Arrays() {
      Show("convert all", () => Listed(new List<int> { 1, 2 }.ConvertAll(x => "n" + x)) + " " + Listed(Array.ConvertAll(new[] { 1, 2, 3 }, x => x * 2.5)));
      Converter<int, Colour> colour = x => (Colour)x;
      Show("converter", () => colour(2) + " " + Listed(new List<int> { 0, 1 }.ConvertAll(x => colour(x).ToString())));
      Show("reverse", () => {
        var a = new[] { "a", "b", "c" };
        Array.Reverse(a);
        return Listed(a);
      });
      Show("sort keys", () => {
        var keys = new[] { 3, 1, 2 };
        var values = new[] { "c", "a", "b" };
        Array.Sort(keys, values);
        return Listed(keys) + " " + Listed(values);
      });
      int[] sorted = { 1, 3, 5, 7 };
      Show("binary search", () => Array.BinarySearch(sorted, 5) + " " + Array.BinarySearch(sorted, 4) + " " + Array.BinarySearch(sorted, 0) + " " + Array.BinarySearch(sorted, 8));
      var list = new List<string> { "ant", "bee", "cow" };
      Show("list search", () => list.BinarySearch("bee") + " " + list.BinarySearch("bat") + " " + list.BinarySearch("zoo"));
    }

    static void Events() {
      var table = new Table();
      string log = "";
      EventHandler opened = (sender, e) => log += "opened " + (sender is Table) + " " + (e == EventArgs.Empty) + ";";
      table.Opened += opened;
      table.Opened += (sender, e) => log += "again;";
      table.Joined += (sender, e) => log += "joined " + e.Name + ";";
      table.Open();
      table.Join("ann");
      table.Opened -= opened;
      table.Open();
      Console.WriteLine("events " + log);
    }

    static void Values() {
      var pair = Tuple.Create(3, "three");
      var triple = new Tuple<int, string, bool>(1, "one", true);
      Show("tuples", () => pair.Item1 + pair.Item2 + " " + triple + " " + Tuple.Create(1, 2, 3, 4).Item4 + " " + Tuple.Create("x") + " " + pair.Equals(Tuple.Create(3, "three")) + " " + (pair.GetHashCode() == Tuple.Create(3, "three").GetHashCode()));
      var byTuple = new Dictionary<Tuple<int, int>, string>();
      byTuple[Tuple.Create(1, 2)] = "a";
      Show("tuple keys", () => byTuple[Tuple.Create(1, 2)] + " " + byTuple.ContainsKey(Tuple.Create(2, 1)));
      int? some = 5, none = null;
      Show("nullable", () => some.GetValueOrDefault() + " " + none.GetValueOrDefault() + " " + none.GetValueOrDefault(7) + " " + some.HasValue + " " + none.HasValue + " " + (some ?? 1) + " " + (none ?? 2) + " " + some.Value + " [" + none + "]");
      Show("nullable none", () => none.Value);
      Show("clamp", () => Math.Clamp(5, 1, 3) + " " + Math.Clamp(-2L, 0L, 9L) + " " + Math.Clamp(0.5, 0.0, 1.0) + " " + Math.Clamp((byte)9, (byte)1, (byte)4));
      Show("clamp fault", () => Math.Clamp(1, 5, 3));
      Show("math", () => Math.Max(1L, 2L) + " " + Math.Min((byte)1, (byte)2) + " " + Math.Abs(-2.5f) + " " + Math.Max(1u, 2u) + " " + Math.Min(-1.5f, 2f) + " " + Math.Sign(-3L) + " " + Math.Abs((short)-4));
      Show("builder", () => new StringBuilder("ab", 10).Append('c').ToString());
      Show("ticks", () => Environment.TickCount != Environment.TickCount + 1);
    }

    static void Time() {
      var t = new DateTime(2024, 3, 5, 14, 7, 9, 45);
      foreach (string f in new[] { "d", "D", "t", "T", "f", "F", "g", "G", "s", "u", "M", "Y", "yyyy-MM-dd", "dd/MM/yy HH:mm", "h:mm tt", "ddd d MMM", "HH:mm:ss.fff", "yyyyMMdd'T'HHmm", "MMMM", "%d", "dddd" }) {
        Console.WriteLine("date " + f + " => " + t.ToString(f));
      }
      Console.WriteLine("date " + t + " | " + new DateTime(2024, 1, 1) + " | " + default(DateTime) + " | " + new DateTime(2024, 12, 31, 0, 5, 0).ToString("h:mm tt"));
      var s = new TimeSpan(1, 2, 3, 4, 5);
      Console.WriteLine("span " + s + " " + (-s) + " " + TimeSpan.FromSeconds(1.23456) + " " + TimeSpan.FromMinutes(90) + " " + TimeSpan.Zero + " " + TimeSpan.FromDays(1.5).TotalHours + " " + s.TotalSeconds);
      Console.WriteLine("span " + s.Days + " " + s.Hours + " " + s.Minutes + " " + s.Seconds + " " + s.Milliseconds + " " + s.Ticks + " " + new TimeSpan(0, 0, 75).ToString(@"mm\:ss") + " " + new TimeSpan(2, 5, 0).ToString(@"hh\:mm"));
      Console.WriteLine("arithmetic " + (t - new DateTime(2024, 1, 1)).TotalDays + " " + t.AddDays(30).DayOfWeek + " " + t.AddMonths(11).ToString("yyyy-MM-dd") + " " + t.DayOfYear + " " + t.Date.ToString("s") + " " + (t > new DateTime(2024, 1, 1)) + " " + t.AddHours(-15).ToString("G") + " " + t.AddSeconds(0.5).Millisecond);
      Console.WriteLine("calendar " + DateTime.IsLeapYear(2024) + " " + DateTime.DaysInMonth(2023, 2) + " " + t.Ticks + " " + (t + TimeSpan.FromMinutes(5)).ToString("T") + " " + t.CompareTo(t) + " " + t.Equals(new DateTime(t.Ticks)) + " " + TimeSpan.FromMilliseconds(1500).TotalSeconds + " " + (TimeSpan.FromSeconds(3) < TimeSpan.FromSeconds(4)));
      Console.WriteLine("months " + new DateTime(2024, 1, 31).AddMonths(1).ToString("d") + " " + new DateTime(2024, 2, 29).AddYears(1).ToString("d") + " " + new DateTime(2000, 3, 1).DayOfWeek + " " + new DateTime(1999, 12, 31, 23, 59, 59).AddSeconds(1).ToString("yyyy-MM-dd HH:mm:ss"));
      Show("bad date", () => new DateTime(2023, 2, 29));
      Show("clock", () => (DateTime.Now > new DateTime(2020, 1, 1)) + " " + (DateTime.UtcNow.Year >= 2020) + " " + (DateTime.Today.Hour == 0));
      TimeSpan elapsed = DateTime.UtcNow - DateTime.UtcNow.AddSeconds(-2);
      Show("elapsed", () => elapsed.TotalSeconds >= 1.9 && elapsed.TotalSeconds < 3);
    }

    static void Comparers() {
      var names = new Dictionary<string, int>(StringComparer.OrdinalIgnoreCase);
      names["Ann"] = 1;
      names["ANN"] = 2;
      Show("ignore case", () => names.Count + " " + names["ann"] + " " + StringComparer.Ordinal.Compare("a", "B") + " " + StringComparer.OrdinalIgnoreCase.Equals("a", "A") + " " + StringComparer.Ordinal.Equals("a", "A"));
      var blind = new CaseBlind();
      var set = new HashSet<string>(blind) { "Bob", "BOB", "cy" };
      Show("module comparer", () => set.Count + " " + set.Contains("CY") + " " + (blind.Calls > 0));
      var byX = new Dictionary<Pos, string>(new ByX());
      byX[new Pos { X = 1, Y = 1 }] = "first";
      byX[new Pos { X = 1, Y = 9 }] = "same x";
      Show("structure comparer", () => byX.Count + " " + byX[new Pos { X = 1 }]);
      Show("defaults", () => EqualityComparer<int>.Default.Equals(3, 3) + " " + Comparer<int>.Default.Compare(2, 5) + " " + Comparer<string>.Default.Compare("b", "a") + " " + EqualityComparer<string>.Default.Equals("x", null));
      var sorted = new List<string> { "b", "C", "a" };
      sorted.Sort(StringComparer.Ordinal);
      Show("sorted ordinal", () => string.Join(",", sorted));
      sorted.Sort(StringComparer.OrdinalIgnoreCase);
      Show("sorted ignoring case", () => string.Join(",", sorted));
    }

    static void Section(string name, Action run) {
      try {
        run();
      } catch (Exception e) {
        Console.WriteLine(name + " failed: " + e.GetType().FullName + ": " + e.Message);
      }
    }

    public static int Run() {
      Section("strings", Strings);
      Section("enums", Enums);
      Section("faults", Faults);
      Section("sets", Sets);
      Section("arrays", Arrays);
      Section("events", Events);
      Section("values", Values);
      Section("time", Time);
      Section("comparers", Comparers);
      return 0;
    }
  }
}
