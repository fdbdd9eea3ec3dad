// Card shuffles and dice from System.Random: the same seed deals the same deck, draws stay in
// their ranges, and bad bounds raise ArgumentOutOfRangeException.
using System;
using System.Collections.Generic;

namespace Programs {
  public static class Chance {
    static List<int> Shuffled(int seed) {
      List<int> deck = new List<int>();
      for (int i = 0; i < 52; i++) deck.Add(i);
      Random random = new Random(seed);
      for (int i = deck.Count - 1; i > 0; i--) {
        int j = random.Next(i + 1);
        int t = deck[i];
        deck[i] = deck[j];
        deck[j] = t;
      }
      return deck;
    }

    static string Fault(Random random, int min, int max) {
      try {
        return "drew " + (min == 0 ? random.Next(max) : random.Next(min, max));
      } catch (ArgumentOutOfRangeException e) {
        return "out of range: " + (e is ArgumentException);
      }
    }

    public static int Run() {
      List<int> first = Shuffled(2024), second = Shuffled(2024);
      bool same = true;
      int sum = 0;
      for (int i = 0; i < 52; i++) {
        if (first[i] != second[i]) same = false;
        sum += first[i];
      }
      Console.WriteLine(same ? "same deal" : "different deal");
      Console.WriteLine("all cards " + (sum == 51 * 52 / 2));

      Random dice = new Random();
      bool inRange = true;
      int[] seen = new int[6];
      for (int i = 0; i < 600; i++) {
        int d = dice.Next(1, 7);
        if (d < 1 || d > 6) inRange = false; else seen[d - 1]++;
        double x = dice.NextDouble();
        if (x < 0 || x >= 1) inRange = false;
        if (dice.Next() < 0) inRange = false;
      }
      bool everyFace = true;
      foreach (int n in seen) if (n == 0) everyFace = false;
      Console.WriteLine("in range " + inRange + ", every face " + everyFace);
      byte[] bytes = new byte[8];
      new Random(5).NextBytes(bytes);
      byte[] again = new byte[8];
      new Random(5).NextBytes(again);
      Console.WriteLine("bytes repeat " + (Listed(bytes) == Listed(again)));

      Console.WriteLine(Fault(dice, 0, -1));
      Console.WriteLine(Fault(dice, 5, 4));
      Console.WriteLine(Fault(dice, 0, 0));
      Console.WriteLine(Fault(dice, 3, 3));
      return first.Count;
    }

    static string Listed(byte[] bytes) {
      string s = "";
      foreach (byte b in bytes) s += b + ",";
      return s;
    }
  }
}
