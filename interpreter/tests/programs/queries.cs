// Queries over game data with System.Linq: filtering, projection, ordering, grouping and
// aggregation over lists, arrays, dictionaries, strings and the module's own iterators, with
// deferred execution as the platform has it (each element flows through the whole query before
// the next is read; a query sees later changes of its source) and the platform's faults.
using System;
using System.Collections.Generic;
using System.Linq;

namespace Programs.Queries {
  public enum Suit { Clubs, Diamonds, Hearts, Spades }

  public class Card {
    public int Rank;
    public Suit Suit;
    public Card(int rank, Suit suit) { Rank = rank; Suit = suit; }
    public override string ToString() { return Rank + Suit.ToString().Substring(0, 1); }
  }

  public struct Score {
    public string Name;
    public int Points;
    public Score(string name, int points) { Name = name; Points = points; }
  }

  public class ByLastLetter : IComparer<string> {
    public int Compare(string a, string b) { return a[a.Length - 1].CompareTo(b[b.Length - 1]); }
  }

  public class CaseBlind : IEqualityComparer<string> {
    public bool Equals(string a, string b) { return a.ToLower() == b.ToLower(); }
    public int GetHashCode(string s) { return s.ToLower().GetHashCode(); }
  }

  public static class Run {
    static List<string> log = new List<string>();

    static void Fault(string what, Func<object> action) {
      try {
        Console.WriteLine(what + ": " + action());
      } catch (Exception e) {
        Console.WriteLine(what + ": " + e.GetType().Name + ": " + e.Message);
      }
    }

    static IEnumerable<int> Counted(int n) {
      try {
        for (int i = 1; i <= n; i++) {
          log.Add("yield " + i);
          yield return i;
        }
      } finally {
        log.Add("done");
      }
    }

    static List<Card> Deck() {
      var deck = new List<Card>();
      foreach (Suit s in new[] { Suit.Spades, Suit.Hearts, Suit.Clubs })
        for (int r = 1; r <= 4; r++) deck.Add(new Card(r * 3 % 5 + 1, s));
      return deck;
    }

    static void Deferred() {
      var query = Counted(5).Where(x => { log.Add("test " + x); return x % 2 == 1; })
                            .Select(x => { log.Add("map " + x); return x * 10; });
      log.Add("built");
      foreach (int v in query) {
        log.Add("got " + v);
        if (v == 30) break;
      }
      Console.WriteLine(string.Join(", ", log));
      log.Clear();
      Console.WriteLine(Counted(3).First() + " " + string.Join(",", log));
      log.Clear();
      Console.WriteLine(Counted(4).Take(2).Sum() + " " + string.Join(",", log));
      log.Clear();
      var list = new List<int> { 1, 2, 3 };
      var big = list.Where(x => x > 1);
      list.Add(4);
      Console.WriteLine(big.Count() + " " + string.Join(",", big));
      Fault("changed while querying", () => {
        foreach (int v in list.Where(x => x > 0)) list.Add(v);
        return "no fault";
      });
      IEnumerable<int> twice = list.Select(x => x * 2);
      Console.WriteLine(string.Join(",", twice) + " " + string.Join(",", twice));
      var ordered = list.OrderByDescending(x => x);
      list.Add(0);
      Console.WriteLine(string.Join(",", ordered));
    }

    static void Cards() {
      List<Card> deck = Deck();
      Console.WriteLine(string.Join(" ", deck));
      Console.WriteLine(string.Join(" ", deck.OrderBy(c => c.Rank)));
      Console.WriteLine(string.Join(" ", deck.OrderBy(c => c.Suit).ThenByDescending(c => c.Rank)));
      Console.WriteLine(string.Join(" ", deck.OrderByDescending(c => c.Rank).ThenBy(c => c.Suit)));
      foreach (var group in deck.GroupBy(c => c.Suit)) {
        Console.WriteLine(group.Key + ": " + string.Join(",", group) + " count " + group.Count() +
                          " high " + group.Max(c => c.Rank));
      }
      foreach (var group in deck.GroupBy(c => c.Rank, c => c.Suit).OrderBy(g => g.Key)) {
        Console.Write(group.Key + "=" + string.Join("/", group) + " ");
      }
      Console.WriteLine();
      var bySuit = deck.GroupBy(c => c.Suit).ToDictionary(g => g.Key, g => g.Sum(c => c.Rank));
      foreach (var pair in bySuit) Console.Write(pair + " ");
      Console.WriteLine();
      Console.WriteLine(deck.Any(c => c.Rank == 5) + " " + deck.All(c => c.Rank > 0) + " " +
                        deck.Count(c => c.Suit == Suit.Hearts) + " " + deck.Any() + " " +
                        new List<Card>().Any());
      Card best = deck.Aggregate((a, b) => b.Rank > a.Rank ? b : a);
      Console.WriteLine(best + " " + deck.First(c => c.Suit == Suit.Clubs) + " " +
                        deck.Last(c => c.Rank == 2) + " " + deck.FirstOrDefault(c => c.Rank > 9) + "|" +
                        deck.Where(c => c.Rank == 5 && c.Suit != Suit.Spades).Last().Suit + "|" + deck.Single(c => c.Rank == 5 && c.Suit == Suit.Hearts));
      var hand = deck.Where((c, i) => i % 4 == 0).Select((c, i) => i + ":" + c);
      Console.WriteLine(string.Join(" ", hand));
      var pairs = from a in deck.Take(3) from b in deck.Skip(10) where a.Rank < b.Rank select a + "<" + b;
      Console.WriteLine(string.Join(" ", pairs));
      Console.WriteLine(string.Join(" ", deck.Select(c => c.Suit).Distinct()));
      Console.WriteLine(string.Join(" ", deck.SelectMany(c => Enumerable.Repeat(c.Rank, c.Rank > 4 ? 2 : 0))));
    }

    static void Numbers() {
      int[] values = { 4, 8, 15, 16, 23, 42 };
      Console.WriteLine(values.Sum() + " " + values.Min() + " " + values.Max() + " " + values.Average() +
                        " " + values.Count() + " " + values.Sum(v => v % 5) + " " + values.Average(v => v * 0.5));
      long[] longs = { 1L << 40, 3 };
      float[] floats = { 1.5f, 2.25f };
      double[] doubles = { 0.5, double.NaN, 2 };
      Console.WriteLine(longs.Sum() + " " + longs.Average() + " " + floats.Sum() + " " + floats.Average() +
                        " " + doubles.Max() + " " + doubles.Min() + " " + new[] { 1.0, 3.5 }.Average());
      Console.WriteLine(string.Join(",", Enumerable.Range(5, 4)) + " " + string.Join(",", Enumerable.Repeat("ab", 3)) +
                        " " + Enumerable.Empty<int>().Count() + " " + Enumerable.Range(1, 10).Aggregate(1, (a, b) => a * b % 1000));
      Console.WriteLine(string.Join(",", values.Skip(2).Take(3)) + " " + string.Join(",", values.TakeWhile(v => v < 16)) +
                        " " + string.Join(",", values.SkipWhile(v => v < 16)) + " " + string.Join(",", values.Reverse()) +
                        " " + string.Join(",", values.Take(-1)) + " " + string.Join(",", values.Skip(99)));
      Console.WriteLine(string.Join(",", values.Concat(new[] { 1, 2 })) + " " +
                        string.Join(",", values.Zip(new[] { "a", "b", "c" }, (v, s) => s + v)) + " " +
                        values.Contains(15) + " " + values.Contains(5) + " " + values.ElementAt(2));
      Console.WriteLine(string.Join(",", new[] { 3, 1, 3, 2, 1 }.Distinct()) + " " +
                        string.Join(",", values.Where(v => v % 2 == 0).Select(v => v / 2).ToArray()) + " " +
                        values.ToList().Count + " " + values.Aggregate(0, (a, v) => a + v, t => "total " + t));
      var scores = new List<Score> { new Score("ann", 7), new Score("bob", 12), new Score("cy", 7) };
      Console.WriteLine(string.Join(" ", scores.OrderBy(s => s.Points).ThenBy(s => s.Name).Select(s => s.Name)) + " " +
                        scores.Max(s => s.Points) + " " + scores.Min(s => s.Name) + " " +
                        scores.Where(s => s.Points == 7).Select(s => s.Name).Last());
      string text = "Deal the Cards";
      Console.WriteLine(new string(text.Where(char.IsUpper).ToArray()) + " " + text.Count(c => c == 'e') + " " +
                        string.Join("", text.Reverse()) + " " + text.Select(char.ToLower).Distinct().Count());
      var words = new[] { "kiwi", "fig", "plum", "Fig", "apple" };
      Console.WriteLine(string.Join(",", words.OrderBy(w => w, new ByLastLetter())) + " " +
                        string.Join(",", words.OrderBy(w => w.Length).ThenBy(w => w)) + " " +
                        string.Join(",", words.GroupBy(w => w.Length).Select(g => g.Key + ":" + g.Count())) + " " +
                        words.Min() + " " + words.Max());
      object[] mixed = { 1, "two", 3, null, 4.5, 5 };
      Console.WriteLine(string.Join(",", mixed.OfType<int>()) + " " + string.Join(",", mixed.OfType<string>()) +
                        " " + new object[] { 1, 2 }.Cast<int>().Sum());
      var table = new Dictionary<string, int> { { "b", 2 }, { "a", 1 }, { "c", 3 } };
      Console.WriteLine(string.Join(",", table.Where(p => p.Value > 1).Select(p => p.Key)) + " " +
                        string.Join(",", table.OrderBy(p => p.Key).Select(p => p.Value)) + " " + table.Sum(p => p.Value) +
                        " " + table.Keys.Max() + " " + table.Values.Average());
      Console.WriteLine(string.Join(",", Enumerable.Range(1, 3).Select(i => new Card(i, Suit.Hearts)).Where(c => c.Rank > 1)));
      Suit[] suits = { Suit.Spades, Suit.Clubs, Suit.Hearts };
      Console.WriteLine(string.Join(",", suits.OrderBy(s => s)) + " " + suits.Max() + " " + suits.Contains(Suit.Clubs));
    }

    static void Faults() {
      int[] none = new int[0];
      List<int> list = new List<int> { 1, 2, 3 };
      Fault("first", () => none.First());
      Fault("first matching", () => list.First(x => x > 5));
      Fault("single", () => list.Single());
      Fault("single matching", () => list.Single(x => x > 1));
      Fault("single or default", () => list.SingleOrDefault(x => x > 5));
      Fault("last", () => none.Last());
      Fault("min", () => none.Min());
      Fault("max", () => none.Max());
      Fault("average", () => none.Average());
      Fault("sum", () => none.Sum());
      Fault("min of texts", () => new string[0].Min() == null);
      Fault("aggregate", () => none.Aggregate((a, b) => a + b));
      Fault("element at", () => list.ElementAt(5));
      Fault("source", () => ((IEnumerable<int>)null).Where(x => true));
      Fault("predicate", () => list.Where((Func<int, bool>)null));
      Fault("selector", () => list.Select((Func<int, int>)null));
      Fault("range", () => Enumerable.Range(0, -1));
      Fault("range end", () => Enumerable.Range(int.MaxValue, 2));
      Fault("repeat", () => Enumerable.Repeat(1, -1));
      Fault("overflow", () => new[] { int.MaxValue, 1 }.Sum());
      Fault("duplicate key", () => list.ToDictionary(x => x % 2).Count);
      Fault("cast", () => new object[] { 1, "a" }.Cast<int>().ToList().Count);
      Fault("cast none", () => new object[] { null }.Cast<int>().ToList().Count);
      Fault("faulting selector", () => list.Select(x => 10 / (x - 2)).ToList().Count);
      Fault("first or default", () => none.FirstOrDefault() + " " + new string[0].LastOrDefault() + "|");
    }

    // Queries over queries, `depth` deep.
    public static int Nested(string depth) {
      IEnumerable<int> query = new[] { 7, 8 };
      for (int i = int.Parse(depth); i > 0; i--) query = query.Take(2);
      return query.First();
    }

    public static int Main() {
      Deferred();
      Cards();
      Numbers();
      Faults();
      return Deck().Count(c => c.Rank > 2);
    }
  }
}
