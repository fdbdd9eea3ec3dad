// Faults leaving the interpreter, and the handler bypass.
using System;
using System.Collections.Generic;

namespace Programs {
  public class Descending : IComparer<int> {
    public int Compare(int a, int b) { return b.CompareTo(a); }
  }

  public static class Faults {
    static int Inner(int x) {
      string token = "secret-token";
      return token.Length / x;
    }

    public static int Divide() { return Inner(0); }

    public static void Echo(string first, string second) { Console.WriteLine(first + "|" + second); }

    // No adapter lets native code call an interpreted comparer.
    public static int Sort() {
      List<int> values = new List<int> { 1, 3, 2 };
      values.Sort(new Descending());
      return values[0];
    }

    public static int Caught() {
      try {
        return Inner(0);
      } catch (DivideByZeroException) {
        return 7;
      }
    }
  }
}
