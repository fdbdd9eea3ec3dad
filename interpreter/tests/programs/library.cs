// Core-library members game modules use, each printed as the platform prints it.
using System;
using System.Collections.Generic;
using System.Globalization;

namespace Programs.Library {
  [Flags]
  public enum Access { None = 0, Read = 1, Write = 2, Run = 4 }
  public enum Colour { Red, Green, Blue }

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
      return 0;
    }
  }
}
