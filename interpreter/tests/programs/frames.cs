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

    // One leave out of three nested finally blocks runs them innermost first; a return's value is
    // taken before they run.
    static string Nested(int n) {
      string s = "";
      try {
        try {
          try {
            s += "t";
            if (n == 1) return s + " returned";
          } finally {
            s += "1";
          }
        } finally {
          s += "2";
        }
      } finally {
        s += "3";
        Console.WriteLine("nested " + s);
      }
      return s;
    }

    static bool Accept(Exception e, int code) {
      Console.WriteLine("filter " + code + " " + e.Message);
      return code == 1;
    }

    // Filters pick the handler; an exception a filter rejects goes on to the clauses after it.
    static string Filtered(int code) {
      try {
        try {
          throw new ArgumentException("code " + code);
        } catch (ArgumentException e) when (code > 1) {
          return "first " + e.Message;
        } catch (Exception e) when (Accept(e, code)) {
          return "second " + e.Message;
        }
      } catch (ArgumentException) {
        return "outer";
      }
    }

    // A fault inside a filter counts as the filter declining: the exception it judged goes on to
    // the clauses after it, in this frame or the callers', and the filter's own fault is lost.
    static bool Faults(Exception e) { throw new InvalidOperationException("in filter"); }
    static string FaultInFilter(int code) {
      try {
        try {
          throw new ArgumentException("judged " + code);
        } catch (Exception e) when (code == 0 ? Faults(e) : e.Message.Substring(100) == "") {
          return "taken";
        } catch (ArgumentException e) {
          return "next " + e.Message;
        }
      } catch (InvalidOperationException) {
        return "filter fault escaped";
      }
    }
    public static void JudgedLast() {
      try {
        throw new ArgumentException("judged last");
      } catch (Exception e) when (Faults(e)) {
        Console.WriteLine("taken");
      }
    }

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
      Console.WriteLine(Nested(0) + ", " + Nested(1));
      for (int code = 0; code < 3; code++) Console.WriteLine(Filtered(code));
      Console.WriteLine(FaultInFilter(0) + ", " + FaultInFilter(1));
      try {
        JudgedLast();
      } catch (ArgumentException e) {
        Console.WriteLine("caller " + e.Message);
      } catch (InvalidOperationException) {
        Console.WriteLine("filter fault escaped");
      }
      // Each caught exception resumes the loop in place; none leaves anything behind.
      int caught = 0;
      for (int i = 0; i < 5000; i++) {
        try {
          Throws(i % 3);
        } catch (InvalidOperationException) {
          caught++;
        }
      }
      Console.WriteLine("caught " + caught);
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
