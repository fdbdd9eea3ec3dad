// Faults leaving the interpreter, and the handler bypass.
using System;

namespace Programs {
  public static class Faults {
    static int Inner(int x) {
      string token = "secret-token";
      return token.Length / x;
    }

    public static int Divide() { return Inner(0); }

    public static void Echo(string first, string second) { Console.WriteLine(first + "|" + second); }

    public static int Caught() {
      try {
        return Inner(0);
      } catch (DivideByZeroException) {
        return 7;
      }
    }
  }
}
