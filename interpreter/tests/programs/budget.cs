// Code that never ends, in the places a run can be stuck: cilrun's --budget stops each of them;
// and an allocation past --array-limit.
using System;
using System.Collections.Generic;

namespace Programs {

public static class Budget {
  static int counter;

  public static int Spin() {
    for (;;) counter++;
  }

  // The budget's fault is not the module's to catch.
  public static int CatchEverything() {
    for (;;) {
      try {
        for (;;) counter++;
      } catch (Exception) {
        counter--;
      } catch {
        counter--;
      }
    }
  }

  public static int InFinally() {
    try {
      return 1;
    } finally {
      for (;;) counter++;
    }
  }

  static bool Forever() {
    for (;;) counter++;
  }

  // A filter stuck in a loop is stopped, not taken for a filter that declines.
  public static int InFilter() {
    try {
      throw new InvalidOperationException();
    } catch (Exception) when (Forever()) {
      return 2;
    } catch (Exception) {
      return 3;
    }
  }

  // A native sort calling back into a comparer that never returns.
  public static int InCallback() {
    var list = new List<int> { 3, 1, 2 };
    try {
      list.Sort((a, b) => Forever() ? 0 : 1);
    } catch (Exception) {
      for (;;) counter++;
    }
    return 4;
  }

  public static int Allocate(string count) {
    try {
      var values = new long[int.Parse(count)];
      return values.Length % 256;
    } catch (OutOfMemoryException) {
      Console.WriteLine("out of memory");
      return 255;
    }
  }

  public static int Sum(string count) {
    int n = int.Parse(count);
    int sum = 0;
    for (int i = 1; i <= n; ++i) sum += i;
    return sum % 256;
  }
}

}  // namespace Programs
