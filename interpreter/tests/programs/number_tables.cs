// Dictionaries and sets keyed by numbers and enums: lookups, order after removals, comparers,
// floating keys and views keep what the platform gives.
using System;
using System.Collections.Generic;

namespace Programs.Numbers {
  public enum Suit : byte { Clubs, Diamonds, Hearts, Spades }

  // Keys equal when their last digits are.
  public sealed class LastDigit : IEqualityComparer<int> {
    public int Calls;
    public bool Equals(int a, int b) { Calls++; return a % 10 == b % 10; }
    public int GetHashCode(int v) { return v % 10; }
  }

  public static class NumberTables {
    static void Show<K, V>(string what, Dictionary<K, V> map) {
      var parts = new List<string>();
      foreach (KeyValuePair<K, V> pair in map) parts.Add(pair.ToString());
      Console.WriteLine(what + " {" + string.Join(" ", parts) + "} count " + map.Count);
    }

    public static int Run() {
      var map = new Dictionary<int, int>();
      for (int i = 0; i < 12; i++) map[i * 37 % 50 - 20] = i;
      map.Remove(17);
      map.Remove(-20);
      map[1000] = -1;
      map.Add(int.MinValue, int.MaxValue);
      Show("ints", map);
      int found;
      Console.WriteLine("get " + map[-9] + " try " + map.TryGetValue(5, out found) + " " + found +
                        " " + map.TryGetValue(1000, out found) + " " + found);
      Console.WriteLine("contains " + map.ContainsKey(int.MinValue) + " " + map.ContainsKey(17) +
                        " value " + map.ContainsValue(int.MaxValue) + " " + map.ContainsValue(99));
      try {
        map.Add(1000, 0);
      } catch (ArgumentException e) {
        Console.WriteLine("refused " + e.GetType().Name);
      }
      try {
        Console.WriteLine(map[12345]);
      } catch (KeyNotFoundException e) {
        Console.WriteLine(e.GetType().Name);
      }
      Console.WriteLine("keys " + string.Join(",", map.Keys) + " values " + string.Join(",", map.Values));
      object boxed = map[1000], again = map[1000];
      Console.WriteLine("boxes " + ReferenceEquals(boxed, again) + " " + boxed.Equals(again));

      var names = new Dictionary<long, string> { { long.MaxValue, "max" }, { -1, "minus" } };
      names[long.MinValue] = "min";
      names.Remove(-1);
      names[7] = "seven";
      Show("longs", names);

      var suits = new Dictionary<Suit, int>();
      foreach (Suit s in new[] { Suit.Spades, Suit.Clubs, (Suit)9, Suit.Hearts }) suits[s] = (int)s * 10;
      suits[Suit.Clubs] += 1;
      Show("suits", suits);
      Console.WriteLine("suit " + suits.ContainsKey(Suit.Diamonds) + " " + suits[(Suit)9]);

      var reals = new Dictionary<double, string>();
      reals[double.NaN] = "nan";
      reals[0.0] = "zero";
      reals[-0.0] = "negative zero";
      reals[double.NaN] = "nan again";
      reals[1e300] = "big";
      Show("reals", reals);

      var digits = new LastDigit();
      var byDigit = new Dictionary<int, string>(digits);
      byDigit[13] = "thirteen";
      byDigit[23] = "twenty-three";
      byDigit[4] = "four";
      Console.WriteLine("digit " + byDigit[33] + " " + byDigit.ContainsKey(14) + " " + byDigit.Remove(93) +
                        " calls " + (digits.Calls > 0));
      Show("by digit", byDigit);

      var set = new HashSet<int> { 5, 3, 5, -8, 3 };
      set.Remove(3);
      set.Add(11);
      set.Add(3);
      Console.WriteLine("set " + string.Join(",", set) + " " + set.Contains(-8) + " " + set.Contains(4) +
                        " count " + set.Count);
      var letters = new HashSet<char>("mississippi");
      Console.WriteLine("letters " + string.Join("", letters));
      var setOfSuits = new HashSet<Suit> { Suit.Hearts, Suit.Hearts, Suit.Clubs };
      Console.WriteLine("suits set " + string.Join(",", setOfSuits));

      var objects = new Dictionary<object, int> { { 1, 1 }, { 1L, 2 }, { "1", 3 } };
      Console.WriteLine("objects " + objects[1] + objects[1L] + objects["1"] + " " + objects.ContainsKey((short)1));

      var big = new Dictionary<int, int>();
      for (int i = 0; i < 20000; i++) big[i] = i ^ 0x55;
      for (int i = 0; i < 20000; i += 3) big.Remove(i);
      long sum = 0;
      foreach (var pair in big) sum += pair.Key * 3L + pair.Value;
      Console.WriteLine("big " + big.Count + " " + sum);
      try {
        foreach (int key in big.Keys) big.Remove(key);
      } catch (InvalidOperationException e) {
        Console.WriteLine(e.Message);
      }
      big.Clear();
      big[2] = 4;
      Show("cleared", big);
      return map.Count + suits.Count;
    }
  }
}
