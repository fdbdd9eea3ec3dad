// A card table: a seeded shuffle deals hands that are sorted by module comparers, grouped in
// native dictionaries and scored, as a game's dealing and scoring code does.
using System;
using System.Collections.Generic;
using System.Text;

namespace Programs.Games {
  public enum Suit { Clubs, Diamonds, Hearts, Spades }

  public struct PlayingCard : IComparable<PlayingCard> {
    public readonly int Rank;  // 2..14
    public readonly Suit Suit;
    public PlayingCard(int rank, Suit suit) { Rank = rank; Suit = suit; }
    public int CompareTo(PlayingCard other) {
      return Rank != other.Rank ? Rank.CompareTo(other.Rank) : Suit.CompareTo(other.Suit);
    }
    public override string ToString() {
      string r = Rank <= 10 ? Rank.ToString() : "JQKA"[Rank - 11].ToString();
      return r + "cdhs"[(int)Suit];
    }
  }

  public class BySuitThenRank : IComparer<PlayingCard> {
    public int Compare(PlayingCard a, PlayingCard b) {
      int s = a.Suit.CompareTo(b.Suit);
      return s != 0 ? s : b.Rank.CompareTo(a.Rank);
    }
  }

  public class Deck {
    readonly List<PlayingCard> cards = new List<PlayingCard>();
    public Deck() {
      foreach (Suit s in Enum.GetValues(typeof(Suit))) {
        for (int r = 2; r <= 14; r++) cards.Add(new PlayingCard(r, s));
      }
    }
    public int Count { get { return cards.Count; } }
    public void Shuffle(int seed) {
      var random = new Random(seed);
      for (int i = cards.Count - 1; i > 0; i--) {
        int j = random.Next(i + 1);
        PlayingCard t = cards[i];
        cards[i] = cards[j];
        cards[j] = t;
      }
    }
    public List<PlayingCard> Deal(int n) {
      List<PlayingCard> hand = cards.GetRange(0, n);
      cards.RemoveRange(0, n);
      return hand;
    }
  }

  public static class Scoring {
    public static string Name(List<PlayingCard> hand, out int score) {
      var byRank = new Dictionary<int, int>();
      var bySuit = new Dictionary<Suit, int>();
      foreach (PlayingCard c in hand) {
        int n;
        byRank[c.Rank] = byRank.TryGetValue(c.Rank, out n) ? n + 1 : 1;
        bySuit[c.Suit] = bySuit.ContainsKey(c.Suit) ? bySuit[c.Suit] + 1 : 1;
      }
      var counts = new List<int>(byRank.Values);
      counts.Sort((a, b) => b.CompareTo(a));
      var ranks = new List<int>(byRank.Keys);
      ranks.Sort();
      bool flush = bySuit.Count == 1;
      bool straight = ranks.Count == 5 && ranks[4] - ranks[0] == 4;
      int high = ranks[ranks.Count - 1];
      if (straight && flush) { score = 800 + high; return "straight flush"; }
      if (counts[0] == 4) { score = 700 + high; return "four of a kind"; }
      if (counts[0] == 3 && counts[1] == 2) { score = 600 + high; return "full house"; }
      if (flush) { score = 500 + high; return "flush"; }
      if (straight) { score = 400 + high; return "straight"; }
      if (counts[0] == 3) { score = 300 + high; return "three of a kind"; }
      if (counts[0] == 2 && counts[1] == 2) { score = 200 + high; return "two pairs"; }
      if (counts[0] == 2) { score = 100 + high; return "pair"; }
      score = high;
      return "high card";
    }
  }

  public static class Dealing {
    static string Show(IEnumerable<PlayingCard> cards) {
      var sb = new StringBuilder();
      foreach (PlayingCard c in cards) {
        if (sb.Length > 0) sb.Append(' ');
        sb.Append(c.ToString().PadLeft(3));
      }
      return sb.ToString();
    }

    public static int Run() {
      string[] players = { "Ann", "Bob", "Cy", "Dee" };
      var totals = new Dictionary<string, int>();
      int rounds = 0;
      foreach (int seed in new[] { 7, 42, 2024 }) {
        var deck = new Deck();
        deck.Shuffle(seed);
        Console.WriteLine("round " + (++rounds) + " seed " + seed);
        var results = new List<KeyValuePair<string, int>>();
        foreach (string p in players) {
          List<PlayingCard> hand = deck.Deal(5);
          hand.Sort();
          string ordered = Show(hand);
          hand.Sort(new BySuitThenRank());
          int score;
          string name = Scoring.Name(hand, out score);
          Console.WriteLine(string.Format("  {0,-4}{1}  |{2}  {3,-15}{4,4}", p, ordered, Show(hand), name, score));
          results.Add(new KeyValuePair<string, int>(p, score));
          int total;
          totals.TryGetValue(p, out total);
          totals[p] = total + score;
        }
        results.Sort((a, b) => b.Value != a.Value ? b.Value.CompareTo(a.Value) : string.CompareOrdinal(a.Key, b.Key));
        Console.WriteLine("  winner " + results[0].Key + ", left in deck " + deck.Count);
      }
      var standings = new List<string>(totals.Keys);
      standings.Sort((a, b) => totals[b].CompareTo(totals[a]));
      foreach (string p in standings) Console.WriteLine(p.PadRight(5, '.') + totals[p].ToString("D4"));
      PlayingCard[] all = new Deck().Deal(13).ToArray();
      Array.Sort(all, new BySuitThenRank());
      Console.WriteLine("clubs " + Show(all) + " first " + Array.IndexOf(all, new PlayingCard(14, Suit.Clubs)));
      return standings.Count;
    }
  }
}
