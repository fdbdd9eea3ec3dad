// The execution rules a module relies on without naming them: array initialisers, a structure's
// own `this`, type tests, array interfaces, type initialisers, filters, float conversions,
// seeded random sequences and delegates of many parameters.
using System;
using System.Collections.Generic;

namespace Programs {
  public enum Shade : byte { Light = 1, Mid = 2, Dark = 3 }

  public static class Semantics {
    // The compiler pads each initialiser's data to a multiple of four bytes.
    static readonly byte[] Bytes = { 250, 251, 252, 253, 254, 255 };
    static readonly sbyte[] Signed = { -1, -2, -3, -4, -5 };
    static readonly short[] Shorts = { 1, -2, 3 };
    static readonly ushort[] Wide = { 65535, 1, 2, 3, 4 };
    static readonly char[] Letters = { 'a', 'b', 'c' };
    static readonly bool[] Five = { true, false, true, true, false };
    static readonly bool[] Seven = { true, false, true, true, false, false, true };
    static readonly Shade[] Shades = { Shade.Dark, Shade.Light, Shade.Mid, Shade.Dark, Shade.Mid };
    static readonly long[] Longs = { long.MinValue, 1, long.MaxValue };
    static readonly double[] Doubles = { 0.5, -1.25, 3 };

    static void Initialisers() {
      Console.WriteLine("bytes " + Bytes.Length + " " + Bytes[0] + " " + Bytes[5]);
      Console.WriteLine("signed " + Signed.Length + " " + Signed[4]);
      Console.WriteLine("shorts " + Shorts.Length + " " + Shorts[1] + " " + Shorts[2]);
      Console.WriteLine("wide " + Wide.Length + " " + Wide[0] + " " + Wide[4]);
      Console.WriteLine("letters " + new string(Letters));
      Console.WriteLine("bools " + Five.Length + " " + Five[3] + " " + Five[4] + " " + Seven.Length + " " + Seven[6]);
      Console.WriteLine("shades " + Shades.Length + " " + Shades[0] + " " + Shades[4]);
      Console.WriteLine("longs " + Longs[0] + " " + Longs[2] + " doubles " + Doubles[1] + " " + Doubles[2]);
    }

    static void Section(string name, Action run) {
      try {
        run();
      } catch (Exception e) {
        Console.WriteLine(name + " failed: " + e.GetType().FullName + ": " + e.Message);
      }
    }

    public static int Run() {
      Section("initialisers", Initialisers);
      return 0;
    }
  }
}
