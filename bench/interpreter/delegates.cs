// The delegate benchmark's handler: one interpreted method that adds to a field, fired by a
// native Action<int> or called from an interpreted loop.
using System;

namespace BenchDelegates {
  public class Counter {
    public int Total;

    public void Add(int x) { Total += x; }

    public Action<int> Handler() { return Add; }

    public static int CallLoop(Counter counter, int calls) {
      for (int i = 0; i < calls; i++) counter.Add(i);
      return counter.Total;
    }
  }
}
