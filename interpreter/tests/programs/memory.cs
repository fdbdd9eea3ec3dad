// Allocations that cannot be met raise OutOfMemoryException to the module, which goes on.
using System;
using System.Text;

namespace Programs {
  public static class Memory {
    static void Try(string what, Func<object> make) {
      try {
        object made = make();
        Console.WriteLine(what + " made " + (made != null));
      } catch (OutOfMemoryException e) {
        Console.WriteLine(what + " " + e.GetType().FullName + ": " + e.Message);
      }
    }

    public static int Run() {
      Try("longs", () => new long[int.MaxValue / 2]);
      Try("more longs", () => new long[int.MaxValue]);
      Try("objects", () => new object[int.MaxValue / 2]);
      Try("builder", () => new StringBuilder().Append('x', int.MaxValue));
      Try("small", () => new long[16]);
      Console.WriteLine("still running");
      return 9;
    }
  }
}
