// Core-library members game modules use, each printed as the platform prints it.
using System;
using System.Collections.Generic;

namespace Programs.Library {
  public static class Members {
    static void Strings() {
      string padded = "  x y  ";
      Console.WriteLine("[" + padded.TrimStart() + "][" + padded.TrimEnd() + "][" + padded.Trim() + "]");
      Console.WriteLine("[" + "--a-b--".Trim('-') + "][" + "--a-b--".TrimStart('-') + "][" + "--a-b--".TrimEnd('-') + "]");
      Console.WriteLine("[" + "xxyxx".TrimStart('x', 'y') + "][" + "".TrimEnd() + "]");
    }

    static void Section(string name, Action run) {
      try {
        run();
      } catch (Exception e) {
        Console.WriteLine(name + " failed: " + e.GetType().FullName + ": " + e.Message);
      }
    }

    public static int Run() {
      Section("strings", Strings);
      return 0;
    }
  }
}
