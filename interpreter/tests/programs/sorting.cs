// Ordered collections and the untyped comparers over module objects: SortedDictionary,
// SortedList and SortedSet with the default order and the module's comparers, the non-generic
// IComparer with Comparer.Default and Array.Sort, and the faults the platform raises.
using System;
using System.Collections;
using System.Collections.Generic;

namespace Programs.Sorting {
  public class Card : IComparable<Card> {
    public readonly int Rank;
    public readonly char Suit;
    public Card(int rank, char suit) { Rank = rank; Suit = suit; }
    public int CompareTo(Card other) { return Rank != other.Rank ? Rank - other.Rank : Suit - other.Suit; }
    public override string ToString() { return Rank + "" + Suit; }
  }

  public class Chip : IComparable {
    public readonly int Value;
    public Chip(int value) { Value = value; }
    public int CompareTo(object other) { return Value.CompareTo(((Chip)other).Value); }
  }

  // Longest first, then by text.
  public class ByLength : IComparer {
    public int Calls;
    public int Compare(object a, object b) {
      Calls++;
      string x = (string)a, y = (string)b;
      return x.Length != y.Length ? y.Length - x.Length : string.CompareOrdinal(x, y);
    }
  }

  public class Descending : IComparer<int> {
    public int Compare(int a, int b) { return b.CompareTo(a); }
  }

  public class CaseBlind : IComparer<string> {
    public int Compare(string a, string b) { return string.Compare(a.ToLower(), b.ToLower(), StringComparison.Ordinal); }
  }

  public class Broken : IComparer {
    public int Compare(object a, object b) { throw new InvalidOperationException("broken"); }
  }

  public static class Run {
    static void Fault(string what, Action action) {
      try {
        action();
        Console.WriteLine(what + ": no fault");
      } catch (Exception e) {
        Console.WriteLine(what + ": " + e.GetType().Name + ": " + e.Message);
      }
    }

    static void Untyped() {
      string[] words = { "pear", "fig", "banana", "kiwi", "apple" };
      var byLength = new ByLength();
      Array.Sort(words, byLength);
      Console.WriteLine(string.Join(",", words) + " " + (byLength.Calls > 0));
      object[] mixed = { 3, 1, 2 };
      Array.Sort(mixed, (IComparer)null);
      Console.WriteLine(string.Join(",", mixed));
      Array numbers = new int[] { 5, 3, 9, 1 };
      Array.Sort(numbers, Comparer.Default);
      Console.WriteLine(string.Join(",", (int[])numbers));
      Console.WriteLine(Comparer.Default.Compare(1, 2) + " " + Comparer.Default.Compare("b", "a") + " " +
                        Comparer.Default.Compare(null, 1) + " " + Comparer.Default.Compare(2, null) + " " +
                        Comparer.Default.Compare(null, null) + " " + Comparer.DefaultInvariant.Compare("a", "B"));
      Console.WriteLine(Comparer.Default.Compare(new Chip(3), new Chip(5)) + " " +
                        Comparer.Default.Compare(new Chip(5), new Chip(5)));
      Chip[] chips = { new Chip(9), new Chip(2), new Chip(4) };
      Array.Sort(chips, Comparer.Default);
      Console.WriteLine(chips[0].Value + " " + chips[2].Value);
      Fault("compare mismatched", () => Comparer.Default.Compare(1, "a"));
      Fault("compare plain objects", () => Comparer.Default.Compare(new object(), new object()));
      Fault("sort broken", () => Array.Sort(new[] { "b", "a" }, new Broken()));
      Fault("sort none", () => Array.Sort(null, new ByLength()));
      string[] keys = { "c", "a", "b" };
      int[] items = { 3, 1, 2 };
      Array.Sort(keys, items, new ByLength());
      Console.WriteLine(string.Join(",", keys) + " " + string.Join(",", items));
      IComparer untyped = new ByLength();
      Console.WriteLine(untyped.Compare("aa", "b") + " " + (untyped is ByLength));
      int[] sorted = { 1, 3, 5, 7 };
      Console.WriteLine(Array.BinarySearch(sorted, 5) + " " + Array.BinarySearch(sorted, 4) + " " +
                        Array.BinarySearch((Array)sorted, 7, Comparer.Default));
    }

    static void Dictionaries() {
      var scores = new SortedDictionary<string, int> { { "mia", 12 }, { "al", 30 }, { "zed", 7 } };
      scores["bo"] = 19;
      scores["al"] = 31;
      foreach (KeyValuePair<string, int> pair in scores) Console.Write(pair + " ");
      Console.WriteLine(scores.Count);
      Console.WriteLine(string.Join(",", scores.Keys) + " " + string.Join(",", scores.Values) + " " +
                        scores.Keys.Count);
      int found;
      Console.WriteLine(scores.TryGetValue("bo", out found) + " " + found + " " +
                        scores.TryGetValue("xx", out found) + " " + found + " " + scores.ContainsKey("mia") +
                        " " + scores.ContainsValue(7) + " " + scores.Remove("mia") + " " + scores.Remove("mia"));
      Fault("missing key", () => Console.WriteLine(scores["nobody"]));
      Fault("duplicate", () => scores.Add("bo", 1));
      Fault("none key", () => scores[null] = 1);
      Fault("changed while enumerating", () => {
        foreach (var pair in scores) scores["new"] = 1;
      });
      var byCase = new SortedDictionary<string, int>(new CaseBlind()) { { "Bee", 1 }, { "ant", 2 } };
      byCase["BEE"] = 3;
      foreach (var pair in byCase) Console.Write(pair.Key + "=" + pair.Value + " ");
      Console.WriteLine(byCase.ContainsKey("ANT"));
      var cards = new SortedDictionary<Card, string>();
      cards[new Card(12, 's')] = "queen";
      cards[new Card(2, 'h')] = "two";
      cards[new Card(12, 'c')] = "other queen";
      foreach (var pair in cards) Console.Write(pair.Key + ":" + pair.Value + " ");
      Console.WriteLine();
      var copy = new SortedDictionary<string, int>(new Dictionary<string, int> { { "y", 1 }, { "x", 2 } });
      Console.WriteLine(string.Join(",", copy.Keys));
    }

    static void Lists() {
      var table = new SortedList<int, string>();
      table.Add(30, "thirty");
      table[10] = "ten";
      table[20] = "twenty";
      table[10] = "TEN";
      foreach (KeyValuePair<int, string> pair in table) Console.Write(pair.Key + "=" + pair.Value + " ");
      Console.WriteLine(table.Count);
      Console.WriteLine(table.Keys[0] + " " + table.Values[2] + " " + table.IndexOfKey(20) + " " +
                        table.IndexOfKey(25) + " " + table.IndexOfValue("thirty") + " " +
                        table.Keys.IndexOf(30) + " " + table.Values.Contains("ten"));
      table.RemoveAt(0);
      Console.WriteLine(string.Join(",", table.Keys) + " " + string.Join(",", table.Values));
      Fault("key index", () => Console.WriteLine(table.Keys[5]));
      Fault("remove at", () => table.RemoveAt(3));
      Fault("duplicate", () => table.Add(20, "again"));
      Fault("change keys", () => table.Keys[0] = 1);
      Fault("missing", () => Console.WriteLine(table[99]));
      var reversed = new SortedList<int, int>(new Descending()) { { 1, 1 }, { 3, 9 }, { 2, 4 } };
      foreach (var pair in reversed) Console.Write(pair.Value + " ");
      Console.WriteLine();
      string value;
      Console.WriteLine(table.TryGetValue(30, out value) + " " + value + " " + table.ContainsKey(10));
    }

    static void Sets() {
      var set = new SortedSet<int> { 5, 1, 9, 3 };
      Console.WriteLine(set.Add(4) + " " + set.Add(4) + " " + set.Count + " " + set.Min + " " + set.Max +
                        " " + set.Contains(9) + " " + set.Remove(9) + " " + set.Remove(9));
      Console.WriteLine(string.Join(",", set) + " | " + string.Join(",", set.Reverse()));
      set.UnionWith(new[] { 2, 8, 1 });
      Console.WriteLine(string.Join(",", set));
      set.ExceptWith(new[] { 1, 2 });
      set.IntersectWith(new[] { 3, 4, 5, 6, 8 });
      Console.WriteLine(string.Join(",", set));
      set.SymmetricExceptWith(new[] { 5, 6, 6 });
      Console.WriteLine(string.Join(",", set) + " " + set.Overlaps(new[] { 6, 7 }) + " " +
                        set.IsSubsetOf(new[] { 3, 4, 6, 8, 10 }) + " " + set.IsSupersetOf(new[] { 4, 8 }) +
                        " " + set.SetEquals(new[] { 8, 6, 4, 3, 3 }));
      Console.WriteLine(set.RemoveWhere(v => v % 2 == 0) + " " + string.Join(",", set));
      var empty = new SortedSet<int>();
      Console.WriteLine(empty.Min + " " + empty.Max + " " + empty.Count);
      var names = new SortedSet<string>(new[] { "cy", "Al", "bo", "al" }, new CaseBlind());
      Console.WriteLine(string.Join(",", names) + " " + names.Contains("BO"));
      var hand = new SortedSet<Card> { new Card(9, 'h'), new Card(2, 's'), new Card(9, 'c') };
      Console.WriteLine(string.Join(" ", hand) + " " + hand.Min + " " + hand.Max);
      Fault("changed while enumerating", () => {
        foreach (int v in set) set.Add(v + 100);
      });
      Fault("none other", () => set.UnionWith(null));
      set.Clear();
      Console.WriteLine(set.Count);
    }

    public static int Main() {
      Untyped();
      Dictionaries();
      Lists();
      Sets();
      return 3;
    }
  }
}
