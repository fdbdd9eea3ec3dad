// Exception filters run in the search for a handler, before any finally or fault block that the
// exception leaves on its way there: the order the lines print in shows the two passes.
using System;

namespace Programs {

public static class Filters {
  static int step;

  static bool Log(string text) {
    Console.WriteLine(++step + " " + text);
    return true;
  }

  static bool Decline(string text) {
    Log(text);
    return false;
  }

  static void Innermost(string message) {
    try {
      Log("throw " + message);
      throw new InvalidOperationException(message);
    } finally {
      Log("innermost finally");
    }
  }

  static void Middle(string message) {
    try {
      Innermost(message);
    } finally {
      Log("middle finally");
    }
  }

  // The filter judges while both callees' finally blocks are still to run.
  static void AcrossCalls() {
    try {
      Middle("across");
    } catch (InvalidOperationException e) when (Log("filter sees " + e.Message)) {
      Log("caught " + e.Message);
    }
  }

  // Every filter on the way runs before the first finally; a declining one passes the search on.
  static void TwoFilters() {
    try {
      try {
        try {
          throw new ArgumentException("two");
        } finally {
          Log("finally inside both");
        }
      } catch (ArgumentException) when (Decline("inner filter declines")) {
        Log("inner handler (never)");
      } finally {
        Log("finally between");
      }
    } catch (Exception e) when (Log("outer filter takes " + e.Message)) {
      Log("outer handler");
    }
  }

  static bool Faults(Exception judged) {
    try {
      Log("filter judging " + judged.Message + " faults");
      throw new NotSupportedException("inside filter");
    } finally {
      Log("finally inside the filter");
    }
  }

  // A filter that faults counts as declining; its own fault goes nowhere.
  static void FaultingFilter() {
    try {
      try {
        throw new FormatException("judged");
      } catch (Exception e) when (Faults(e)) {
        Log("faulting filter's handler (never)");
      } catch (FormatException e) {
        Log("next handler " + e.Message);
      }
    } catch (NotSupportedException) {
      Log("the filter's fault escaped (never)");
    }
  }

  static bool CatchesInside(Exception judged) {
    try {
      throw new DivideByZeroException();
    } catch (DivideByZeroException) {
      Log("filter caught its own fault");
    }
    return judged.Message == "kept";
  }

  // A fault thrown and caught within a filter leaves the search it serves alone.
  static void FilterWithItsOwnHandler() {
    try {
      try {
        throw new Exception("kept");
      } finally {
        Log("finally after the filter's own handler");
      }
    } catch (Exception e) when (CatchesInside(e)) {
      Log("caught " + e.Message);
    }
  }

  // rethrow goes out again through the same search: the outer filter sees the same object.
  static void Rethrows() {
    Exception first = null;
    try {
      try {
        try {
          throw new TimeoutException("again");
        } catch (TimeoutException e) when (Log("first filter")) {
          first = e;
          Log("rethrow");
          throw;
        } finally {
          Log("finally of the rethrowing try");
        }
      } catch (Exception e) when (Log("second filter, same object " + ReferenceEquals(e, first))) {
        Log("second handler");
      }
    } finally {
      Log("outermost finally");
    }
  }

  // A filter reads the locals as the try left them.
  static void ReadsLocals() {
    int attempts = 0;
    for (int i = 0; i < 3; ++i) {
      try {
        attempts++;
        if (i < 2) throw new IndexOutOfRangeException();
        Log("attempt " + attempts + " succeeds");
      } catch (IndexOutOfRangeException) when (attempts == 1 && Log("retry after " + attempts)) {
      } catch (IndexOutOfRangeException) {
        Log("second failure after " + attempts);
      }
    }
  }

  // No filter of this method takes it: the caller's catch does, after this method's finally.
  static void NoneTakes() {
    try {
      throw new NotImplementedException("nobody here");
    } catch (NotImplementedException) when (Decline("declines")) {
    } finally {
      Log("finally of the declining method");
    }
  }

  // A finally that throws replaces the exception it unwinds: the new one searches afresh.
  static void FinallyReplaces() {
    try {
      try {
        throw new ArgumentNullException("first");
      } finally {
        Log("finally throws");
        throw new ArithmeticException("second");
      }
    } catch (ArgumentException) when (Log("filter sees the first")) {
    } catch (ArithmeticException e) when (Log("filter for " + e.Message)) {
      Log("caught " + e.Message);
    }
  }

  public static int Run() {
    AcrossCalls();
    TwoFilters();
    FaultingFilter();
    FilterWithItsOwnHandler();
    Rethrows();
    ReadsLocals();
    try {
      NoneTakes();
    } catch (NotImplementedException e) {
      Log("caller caught " + e.Message);
    }
    FinallyReplaces();
    return step;
  }
}

}  // namespace Programs
