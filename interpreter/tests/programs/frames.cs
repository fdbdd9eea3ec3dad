// Interpreted calls made from interpreted code: faults unwinding several frames, finally blocks and
// rethrow on the way, the depth limit, and calls that go on normally afterwards.
using System;

namespace Programs {
  public static class Frames {
    static int Throws(int n) {
      if (n == 0) throw new InvalidOperationException("bottom");
      return Throws(n - 1) + 1;
    }

    static int Guarded(int n) {
      try {
        return Throws(n);
      } finally {
        Console.WriteLine("finally " + n);
      }
    }

    static int Rethrows(int n) {
      try {
        return Guarded(n);
      } catch (InvalidOperationException) {
        Console.WriteLine("rethrow");
        throw;
      }
    }

    static int Deep(int n) { return n == 0 ? 0 : Deep(n - 1) + 1; }

    static int Sum(int n) { return n == 0 ? 0 : n + Sum(n - 1); }

    static string Describe(object o, int times) {
      return times == 0 ? o.ToString() : Describe(o, times - 1) + "!";
    }

    public static int Uncaught() { return Guarded(2); }

    // A fault leaves a finally block, run by a leave inside another finally block, and is caught
    // there: the outer finally block goes on once, and the leave that ran it ends where it went.
    static string Abandoned() {
      string s = "";
      try {
        s += "a";
      } finally {
        try {
          try {
            s += "b";
          } finally {
            s += "c";
            throw new InvalidOperationException("in finally");
          }
        } catch (InvalidOperationException) {
          s += "d";
        }
        s += "e";
      }
      return s + "f";
    }

    public static int Run() {
      try {
        Rethrows(3);
      } catch (InvalidOperationException e) {
        Console.WriteLine("caught " + e.Message);
      }
      Console.WriteLine("abandoned " + Abandoned());
      Console.WriteLine("sum " + Sum(100));
      try {
        Deep(100000);
      } catch (InvalidOperationException e) {
        Console.WriteLine("deep " + e.Message);
      }
      Console.WriteLine("sum " + Sum(10));
      Console.WriteLine(Describe("text", 3));
      return Sum(4);
    }
  }
}
