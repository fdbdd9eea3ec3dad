// Lists of numbers and enums: every operation keeps values, order, signs and widths, and an
// element read as an object is a box of its own, as on the platform.
using System;
using System.Collections;
using System.Collections.Generic;

namespace Programs.Numbers {
  public enum Shade : sbyte { Dark = -3, Plain = 0, Light = 5 }
  public enum Wide : long { Low = long.MinValue, High = long.MaxValue }

  public static class NumberLists {
    static void Show<T>(string what, List<T> list) {
      Console.WriteLine(what + " [" + string.Join(", ", list) + "] count " + list.Count);
    }

    public static int Run() {
      var ints = new List<int> { 5, -1, 7, int.MinValue, int.MaxValue };
      ints.Insert(1, 42);
      ints.RemoveAt(0);
      ints.Add(-1);
      Show("ints", ints);
      Console.WriteLine("index " + ints.IndexOf(-1) + " last " + ints.LastIndexOf(-1) +
                        " contains " + ints.Contains(7) + " " + ints.Contains(8));
      ints.Sort();
      Show("sorted", ints);
      Console.WriteLine("search " + ints.BinarySearch(7) + " " + ints.BinarySearch(8));
      ints.Reverse();
      Show("reversed", ints);
      ints.Sort((a, b) => b.CompareTo(a));
      Show("descending", ints);
      Console.WriteLine("removed " + ints.RemoveAll(v => v < 0));
      Show("left", ints);
      ints.RemoveRange(0, 1);
      ints[0] = 99;
      Show("ranged", ints);
      Show("range", ints.GetRange(0, 1));
      Show("converted", ints.ConvertAll(v => (long)v * 3));
      Console.WriteLine("found " + ints.Find(v => v > 50) + " none " + ints.Find(v => v > 1000) +
                        " all " + ints.TrueForAll(v => v > 0));
      int[] copy = ints.ToArray();
      Console.WriteLine("array " + copy.Length + " " + copy[0]);

      object first = ints[0], again = ints[0];
      Console.WriteLine("boxes " + ReferenceEquals(first, again) + " " + first.Equals(again) +
                        " " + first.GetType());
      IList plain = ints;
      plain[0] = 12;
      Console.WriteLine("plain " + plain[0] + " " + plain.Contains(12) + " " + plain.IndexOf(12));
      plain.Add(3);
      Show("plain added", ints);

      var bytes = new List<byte> { 0, 255, 128 };
      var shorts = new List<short> { short.MinValue, -2, short.MaxValue };
      var longs = new List<ulong> { ulong.MaxValue, 1 };
      var chars = new List<char> { 'a', '\u00e9', 'z' };
      var flags = new List<bool> { true, false, true };
      var reals = new List<double> { double.NaN, -0.0, 1.5, double.NegativeInfinity };
      var singles = new List<float> { 0.1f, float.MaxValue };
      Show("bytes", bytes);
      Show("shorts", shorts);
      Show("ulongs", longs);
      Show("chars", chars);
      Show("flags", flags);
      Show("reals", reals);
      Show("singles", singles);
      Console.WriteLine("nan " + reals.IndexOf(double.NaN) + " zero " + reals.IndexOf(0.0) +
                        " negative zero sign " + (1 / reals[1]));
      reals.Sort();
      Show("sorted reals", reals);

      var shades = new List<Shade> { Shade.Light, Shade.Dark, (Shade)7, Shade.Plain };
      shades.Sort();
      Show("shades", shades);
      Console.WriteLine("shade " + shades[0] + " " + (int)shades[0] + " " + shades.Contains(Shade.Light) +
                        " " + shades.IndexOf((Shade)7) + " " + ((object)shades[1]).GetType());
      var wides = new List<Wide> { Wide.High, Wide.Low };
      wides.Reverse();
      Show("wides", wides);
      Console.WriteLine("wide " + (long)wides[0]);

      long sum = 0;
      var big = new List<int>();
      for (int i = 0; i < 10000; i++) big.Add(i * 3);
      foreach (int v in big) sum += v;
      big.ForEach(v => sum -= v / 3);
      Console.WriteLine("sum " + sum);
      try {
        foreach (int v in big) big.Add(v);
      } catch (InvalidOperationException e) {
        Console.WriteLine(e.Message);
      }
      var objects = new List<object> { 1, "two", 3L, Shade.Dark, null };
      Show("objects", objects);
      big.Clear();
      Show("cleared", big);
      return ints.Count + shades.Count;
    }
  }
}
