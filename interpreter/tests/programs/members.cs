// More core-library members game modules use: module enums inside native collections, list
// capacity, array searches, text of repeated characters, Guid and BitConverter.
using System;
using System.Collections.Generic;

namespace Programs.Members {
  public enum Suit { Clubs, Diamonds, Hearts, Spades }
  [Flags]
  public enum Seat : long { None = 0, North = 1, East = 2, South = 4, West = 8, Far = 1L << 40 }

  public static class Run {
    static void Fault(string what, Action action) {
      try {
        action();
        Console.WriteLine(what + ": no fault");
      } catch (Exception e) {
        Console.WriteLine(what + ": " + e.GetType().Name + ": " + e.Message);
      }
    }

    static void EnumsInCollections() {
      var suits = new List<Suit> { Suit.Spades, Suit.Clubs, Suit.Hearts };
      Console.WriteLine(string.Join(", ", suits));
      Console.WriteLine(string.Join("|", suits.ConvertAll(s => s)));
      object first = suits[0];
      Console.WriteLine(first + " " + (first is Suit) + " " + first.GetType().Name);
      suits.Sort();
      Console.WriteLine(string.Join(", ", suits.ToArray()));
      Console.WriteLine(suits.Contains(Suit.Hearts) + " " + suits.IndexOf(Suit.Spades));
      var counts = new Dictionary<Suit, int> { { Suit.Diamonds, 2 }, { Suit.Hearts, 5 } };
      foreach (KeyValuePair<Suit, int> pair in counts) Console.WriteLine(pair);
      foreach (Suit s in counts.Keys) Console.Write(s + ";");
      Console.WriteLine();
      Suit[] hand = { Suit.Hearts, Suit.Clubs };
      Console.WriteLine(string.Join(" ", hand) + " " + hand.GetType().Name);
      var seats = new List<Seat> { Seat.North | Seat.West, Seat.Far, (Seat)3 };
      Console.WriteLine(string.Join(", ", seats));
      var set = new HashSet<Suit>(hand);
      Console.WriteLine(set.Contains(Suit.Clubs) + " " + set.Contains(Suit.Spades));
      var queue = new Queue<Suit>(hand);
      Console.WriteLine(queue.Peek() + " " + string.Format("{0} {1:D} {2:X}", queue.Dequeue(),
                                                           queue.Peek(), Suit.Spades));
      int total = 0;
      foreach (Suit s in suits) total += (int)s;
      Console.WriteLine(total);
    }

    static void Capacity() {
      var list = new List<int>();
      Console.Write(list.Capacity + " ");
      list.Add(1);
      Console.Write(list.Capacity + " ");
      for (int i = 0; i < 4; i++) list.Add(i);
      Console.Write(list.Capacity + " ");
      list.AddRange(new int[20]);
      Console.Write(list.Capacity + "/" + list.Count + " ");
      list.RemoveRange(0, 20);
      list.TrimExcess();
      Console.WriteLine(list.Capacity);
      Fault("capacity below count", () => list.Capacity = 3);
      Fault("negative capacity", () => new List<int>(-1));
      var sized = new List<string>(3);
      Console.Write(sized.Capacity + " " + sized.Count + " ");
      sized.Insert(0, "a");
      sized.AddRange(new[] { "b", "c", "d" });
      Console.Write(sized.Capacity + " ");
      sized.Clear();
      Console.Write(sized.Capacity + " ");
      sized.Capacity = 0;
      Console.Write(sized.Capacity + " ");
      Console.WriteLine(new List<int>(new[] { 1, 2, 3 }).Capacity + " " +
                        new List<int>(Counted(5)).Capacity);
      var huge = new List<byte>(int.MaxValue);
      huge.Add(7);
      Console.WriteLine(huge.Capacity + " " + huge.Count);
    }

    static IEnumerable<int> Counted(int n) {
      for (int i = 0; i < n; i++) yield return i;
    }

    static void ArraySearches() {
      int[] scores = { 12, 40, 7, 40, 3 };
      Console.WriteLine(Array.Exists(scores, s => s > 30) + " " + Array.Exists(scores, s => s > 99));
      Console.WriteLine(Array.Find(scores, s => s < 10) + " " + Array.Find(scores, s => s > 99));
      Console.WriteLine(Array.FindLast(scores, s => s < 10) + " " + Array.FindIndex(scores, s => s == 40) +
                        " " + Array.FindIndex(scores, s => s == 41));
      Console.WriteLine(string.Join(",", Array.FindAll(scores, s => s % 2 == 0)) + " " +
                        Array.FindAll(scores, s => s > 99).Length);
      Console.WriteLine(Array.TrueForAll(scores, s => s > 0) + " " + Array.TrueForAll(scores, s => s > 5) +
                        " " + Array.TrueForAll(new int[0], s => false));
      string[] names = { "ann", "bob", "cy" };
      Console.WriteLine(Array.Find(names, n => n.Length == 2) + " " +
                        (Array.Find(names, n => n.Length == 9) == null));
      Suit[] suits = { Suit.Hearts, Suit.Spades };
      Console.WriteLine(Array.Find(suits, s => s > Suit.Hearts));
      Fault("find in none", () => Array.Find<int>(null, s => true));
      Fault("find without match", () => Array.Find(scores, null));
      Fault("exists without match", () => Array.Exists(new int[0], null));
      Fault("findall of none", () => Array.FindAll<string>(null, null));
    }

    static void RepeatedCharacters() {
      Console.WriteLine("[" + new string('=', 5) + "][" + new string('x', 0) + "]");
      Console.WriteLine(new string('-', 3) + "|" + new string(' ', 2) + "|");
      Fault("negative count", () => new string('a', -1));
    }

    static void Guids() {
      var g = new Guid("{01234567-89AB-cdef-0123-456789abcdef}");
      foreach (string f in new[] { "", "D", "N", "B", "P", "X", "d", "n", "x" }) {
        Console.WriteLine(f + ": " + g.ToString(f));
      }
      Console.WriteLine(g + " " + g.GetHashCode() + " " + Guid.Empty.GetHashCode());
      Console.WriteLine(BitConverter.ToString(g.ToByteArray()));
      Console.WriteLine(new Guid(g.ToByteArray()) == g);
      string[] texts = {
        "(01234567-89ab-cdef-0123-456789abcdef)", " 0123456789ABCDEF0123456789abcdef ",
        "{0x01234567,0x89ab,0xcdef,{0x01,0x23,0x45,0x67,0x89,0xab,0xcd,0xef}}",
        "{0x1,0x2,0x3,{0x4,0x5,0x6,0x7,0x8,0x9,0xa,0xb}}", "0123", "",
        "01234567-89ab-cdef-0123-456789abcdeg", "{01234567-89ab-cdef-0123-456789abcdef)",
        "0123456789abcdef0123456789abcdef0", null
      };
      foreach (string s in texts) {
        Fault("parse " + (s ?? "none"), () => Console.Write(Guid.Parse(s) + " "));
        Guid r;
        Console.WriteLine(Guid.TryParse(s, out r) + " " + r);
      }
      var a = Guid.Parse("ffffffff-0000-0000-0000-000000000000");
      var b = Guid.Parse("00000001-0000-0000-0000-000000000000");
      var c = Guid.Parse("00000001-0000-0000-0000-000000000001");
      Console.WriteLine(a.CompareTo(b) + " " + b.CompareTo(a) + " " + a.CompareTo(a) + " " +
                        b.CompareTo(c));
      Console.WriteLine(a.Equals(a) + " " + a.Equals((object)b) + " " + (a != b) + " " + (a == b));
      Fault("format Q", () => g.ToString("Q"));
      Fault("short bytes", () => new Guid(new byte[3]));
      Guid n = Guid.NewGuid();
      string text = n.ToString();
      Console.WriteLine(text.Length + " " + text[14] + " " + "89ab".Contains(text[19].ToString()) +
                        " " + (n != Guid.NewGuid()) + " " + (Guid.Parse(text) == n));
      Console.WriteLine((default(Guid) == Guid.Empty) + " " + Guid.Empty);
      Console.WriteLine(string.Format("{0:N} {1:B}", g, Guid.Empty));
      var known = new Dictionary<Guid, string> { { g, "first" } };
      Console.WriteLine(known[Guid.Parse(g.ToString("N"))]);
    }

    static void Bytes() {
      byte[] b = { 1, 2, 3, 4, 250 };
      Console.WriteLine(BitConverter.ToInt32(b, 0) + " " + BitConverter.ToUInt16(b, 3) + " " +
                        BitConverter.ToInt16(b, 3) + " " + BitConverter.ToBoolean(b, 4) + " " +
                        BitConverter.IsLittleEndian);
      Console.WriteLine(BitConverter.ToString(BitConverter.GetBytes(-2)) + " " +
                        BitConverter.ToString(BitConverter.GetBytes(1.5)) + " " +
                        BitConverter.ToString(BitConverter.GetBytes(true)) + " " +
                        BitConverter.ToString(BitConverter.GetBytes('A')) + " " +
                        BitConverter.ToString(BitConverter.GetBytes(1L << 40)));
      Console.WriteLine(BitConverter.ToDouble(BitConverter.GetBytes(2.25), 0) + " " +
                        BitConverter.ToSingle(BitConverter.GetBytes(-0.5f), 0) + " " +
                        BitConverter.ToInt64(BitConverter.GetBytes(long.MinValue), 0));
      Console.WriteLine("[" + BitConverter.ToString(b, 2) + "][" + BitConverter.ToString(b, 1, 2) +
                        "][" + BitConverter.ToString(new byte[0]) + "][" +
                        BitConverter.ToString(new byte[0], 0) + "]");
      Fault("to int of none", () => BitConverter.ToInt32(null, 0));
      Fault("to int before", () => BitConverter.ToInt32(b, -1));
      Fault("to int past", () => BitConverter.ToInt32(b, 5));
      Fault("to int short", () => BitConverter.ToInt32(b, 2));
      Fault("text of none", () => BitConverter.ToString(null));
      Fault("text past", () => BitConverter.ToString(b, 5));
      Fault("text short", () => BitConverter.ToString(b, 2, 4));
      Fault("text negative", () => BitConverter.ToString(b, 1, -1));
    }

    public static int Main() {
      EnumsInCollections();
      Capacity();
      ArraySearches();
      RepeatedCharacters();
      Guids();
      Bytes();
      return 0;
    }
  }
}
