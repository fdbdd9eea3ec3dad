// Native collections calling back into interpreted code: sorts over module objects that
// implement IComparable or IComparable<T>, and module comparers handed to native sorts.
using System;
using System.Collections.Generic;

namespace Programs.Native {
  public class Card : IComparable<Card> {
    public int Rank;
    public string Suit;
    public Card(int rank, string suit) { Rank = rank; Suit = suit; }
    public int CompareTo(Card other) {
      return Rank != other.Rank ? Rank.CompareTo(other.Rank) : string.CompareOrdinal(Suit, other.Suit);
    }
    public override string ToString() { return Rank + Suit; }
  }

  public struct Pip : IComparable {
    public int Value;
    public int CompareTo(object other) { return Value.CompareTo(((Pip)other).Value); }
    public override string ToString() { return "p" + Value; }
  }

  // Implemented explicitly: only the interface names the method.
  public class Age : IComparable<Age> {
    public int Years;
    int IComparable<Age>.CompareTo(Age other) { return Years - other.Years; }
    public override string ToString() { return Years + "y"; }
  }

  public class BySuit : IComparer<Card> {
    public int Calls;
    public int Compare(Card a, Card b) {
      Calls++;
      int c = string.CompareOrdinal(a.Suit, b.Suit);
      return c != 0 ? c : b.Rank - a.Rank;
    }
  }

  public class Descending : IComparer<int> {
    public int Compare(int a, int b) { return b.CompareTo(a); }
  }

  public class Plain { }

  public static class Callbacks {
    static string Listed<T>(IEnumerable<T> items) {
      string s = "";
      foreach (T item in items) s += item + " ";
      return s.TrimEnd();
    }

    public static int Run() {
      var cards = new List<Card> { new Card(5, "h"), new Card(2, "s"), new Card(5, "c"), new Card(11, "d") };
      cards.Sort();
      Console.WriteLine("sorted " + Listed(cards));
      var bySuit = new BySuit();
      cards.Sort(bySuit);
      Console.WriteLine("by suit " + Listed(cards) + " " + (bySuit.Calls > 0));
      Card[] array = cards.ToArray();
      Array.Sort(array);
      Console.WriteLine("array " + Listed(array));
      Array.Sort(array, bySuit);
      Console.WriteLine("array by suit " + Listed(array));
      var pips = new List<Pip> { new Pip { Value = 3 }, new Pip { Value = 1 }, new Pip { Value = 2 } };
      pips.Sort();
      Console.WriteLine("pips " + Listed(pips));
      var ages = new List<Age> { new Age { Years = 40 }, new Age { Years = 7 }, new Age { Years = 19 } };
      ages.Sort();
      Console.WriteLine("ages " + Listed(ages));
      var numbers = new List<int> { 1, 5, 3 };
      numbers.Sort(new Descending());
      int[] more = { 4, 9, 1 };
      Array.Sort(more, new Descending());
      Console.WriteLine("descending " + Listed(numbers) + " / " + Listed(more));
      try {
        var plain = new List<Plain> { new Plain(), new Plain() };
        plain.Sort();
        Console.WriteLine("plain sorted");
      } catch (InvalidOperationException e) {
        Console.WriteLine("plain " + e.GetType().Name + " " + (e.InnerException is ArgumentException));
      }
      return cards.Count;
    }
  }
}
