// Everyday C# of a card game: dictionaries walked with foreach, sorting with a comparison,
// formatting, nullable numbers, switch on strings, lists of structs, static constructor order and
// finally blocks left by break and continue.
using System;
using System.Collections.Generic;
using System.Text;

namespace Programs {
  public enum CardSuit { Clubs, Diamonds, Hearts, Spades }

  public struct Card {
    public CardSuit Suit;
    public int Rank;
    public Card(CardSuit suit, int rank) {
      Suit = suit;
      Rank = rank;
    }
    public override string ToString() { return Rank + " of " + "CDHS"[(int)Suit]; }
  }

  public static class Journal {
    public static int Log(string what, int value) {
      Console.WriteLine(what);
      return value;
    }
  }

  public class Alpha {
    public static int Value = Journal.Log("alpha field", 1);
    static Alpha() { Journal.Log("alpha cctor", 0); }
  }

  public class Beta {
    public static int Value = Journal.Log("beta field", Alpha.Value + 1);
    static Beta() { Journal.Log("beta cctor", 0); }
  }

  public static class Idioms {
    static int Points(string name) {
      switch (name) {
        case "ace": return 11;
        case "king":
        case "queen": return 10;
        default: return 0;
      }
    }

    static string Kind(string code) {
      switch (code) {
        case "c": return "clubs";
        case "d": return "diamonds";
        case "h": return "hearts";
        case "s": return "spades";
        case "j": return "joker";
        case "b": return "back";
        case "x": return "blank";
        case "w": return "wild";
        default: return "?";
      }
    }

    static int? Find(List<Card> cards, int rank) {
      for (int i = 0; i < cards.Count; i++)
        if (cards[i].Rank == rank) return i;
      return null;
    }

    public static int Run() {
      Dictionary<string, int> scores = new Dictionary<string, int>();
      scores["north"] = 3;
      scores["east"] = 5;
      scores.Add("south", 8);
      scores["north"] += 10;
      int total = 0;
      foreach (KeyValuePair<string, int> entry in scores) {
        Console.WriteLine(entry.Key + ":" + entry.Value);
        total += entry.Value;
      }
      foreach (var name in scores.Keys) Console.Write(name + " ");
      Console.WriteLine(total);

      List<Card> hand = new List<Card>();
      hand.Add(new Card(CardSuit.Spades, 12));
      hand.Add(new Card(CardSuit.Hearts, 3));
      hand.Add(new Card(CardSuit.Clubs, 7));
      hand.Add(new Card(CardSuit.Hearts, 1));
      Card copy = hand[0];
      copy.Rank = 99;
      hand.Sort((a, b) => a.Rank.CompareTo(b.Rank));
      StringBuilder line = new StringBuilder();
      foreach (Card c in hand) line.Append(c.ToString()).Append("; ");
      line.Length -= 2;
      Console.WriteLine(line.ToString() + " | " + copy.Rank);
      hand.Sort(delegate(Card a, Card b) {
        if (a.Suit != b.Suit) return b.Suit.CompareTo(a.Suit);
        return a.Rank - b.Rank;
      });
      Console.WriteLine(hand[0] + ", " + hand[1] + ", " + hand[3]);

      Console.WriteLine(string.Format("{0} has {1} cards, {2} points, top {3}", "west", hand.Count,
                                      Points("ace") + Points("queen") + Points("two"), hand[0]));
      Console.WriteLine(string.Format("{0}-{1}-{0}", Kind("h"), Kind("w")) + " " + Kind("z"));

      int? seven = Find(hand, 7);
      int? none = Find(hand, 8);
      int fallback = none ?? -1;
      Console.WriteLine("nullable " + seven.HasValue + " " + seven.Value + " " + none.HasValue + " " +
                        fallback + " " + (seven ?? 0) + " " + none.GetValueOrDefault());
      object boxed = seven, empty = none;
      int? back = (int?)boxed, nothing = (int?)empty;
      Console.WriteLine("boxed " + (boxed is int) + " " + (empty == null) + " " + back.Value + " " +
                        nothing.HasValue + " [" + none + "]");

      Console.WriteLine("start");
      int v = Beta.Value;
      Console.WriteLine("beta " + v + " " + Alpha.Value);

      int rounds = 0;
      for (int i = 0; i < 5; i++) {
        try {
          if (i == 1) continue;
          if (i == 3) break;
          Console.WriteLine("body " + i);
        } finally {
          rounds++;
          Console.WriteLine("finally " + i);
        }
      }
      return total + rounds;
    }
  }
}
