// The module's own enums print by name: ToString, concatenation, formatting, boxing into object
// and collections, Enum.Parse and IsDefined; unnamed values print as numbers; 64-bit and
// byte-sized enums too.
using System;
using System.Collections.Generic;

namespace Programs {
  public enum Trump { Clubs, Diamonds, Hearts, Spades }
  public enum Rank : byte { Two = 2, Ten = 10, Jack, Queen, King, Ace }
  public enum Stake : long { None = 0, Low = -5, High = 1L << 40 }

  public class Hand {
    public enum Phase { Dealing = 1, Bidding = 2, Playing = 4 }
    public Phase Current = Phase.Bidding;
  }

  public static class Suits {
    public static int Run() {
      Trump suit = Trump.Hearts;
      Console.WriteLine(suit.ToString());
      Console.WriteLine("" + suit);
      Console.WriteLine(string.Format("{0} of {1}", Rank.Ace, Trump.Spades));
      object boxed = Trump.Diamonds;
      Console.WriteLine(boxed);
      Console.WriteLine((Trump)boxed == Trump.Diamonds);
      Console.WriteLine((int)(Trump)boxed);
      Console.WriteLine((Trump)7);
      Console.WriteLine(Rank.Jack + " " + (int)Rank.Jack);
      Console.WriteLine(Stake.Low + " " + Stake.High + " " + (long)Stake.High);
      Console.WriteLine(new Hand().Current);
      List<object> played = new List<object>();
      played.Add(Trump.Clubs);
      played.Add(Rank.Two);
      foreach (object o in played) Console.WriteLine(o);
      Dictionary<Trump, int> counts = new Dictionary<Trump, int>();
      counts[Trump.Spades] = 3;
      foreach (KeyValuePair<Trump, int> pair in counts) Console.WriteLine(pair.Key + "=" + pair.Value);
      Console.WriteLine(boxed.Equals(Trump.Diamonds));
      Trump parsed = (Trump)Enum.Parse(typeof(Trump), "Spades");
      Console.WriteLine(parsed + " " + (int)parsed);
      Console.WriteLine(Enum.IsDefined(typeof(Trump), 3) + " " + Enum.IsDefined(typeof(Trump), 9));
      return (int)suit;
    }
  }
}
