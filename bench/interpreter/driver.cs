// Runs one interpreter benchmark workload under the Mono runtime, the interpreter's peer: the
// workload runs the given number of rounds in one process and the driver prints the best round's
// time in milliseconds and the workload's checksum, as "<ms> <checksum>".
using System;
using System.Diagnostics;
using System.Reflection;

namespace Bench {
  public static class Driver {
    public static int Main(string[] args) {
      MethodInfo method = typeof(Workloads).GetMethod(args[0]);
      if (method == null) {
        Console.Error.WriteLine("no workload " + args[0]);
        return 2;
      }
      var run = (Func<int>)Delegate.CreateDelegate(typeof(Func<int>), method);
      int rounds = int.Parse(args[1]);
      double best = double.MaxValue;
      int checksum = 0;
      for (int i = 0; i < rounds; i++) {
        Stopwatch watch = Stopwatch.StartNew();
        checksum = run();
        best = Math.Min(best, watch.Elapsed.TotalMilliseconds);
      }
      Console.WriteLine(best.ToString("R", System.Globalization.CultureInfo.InvariantCulture) +
                        " " + checksum);
      return 0;
    }
  }
}
