// Boxing, checked conversions, exceptions with finally, string building and numeric edge cases.
using System;

namespace Programs {
  public enum Suit { Clubs, Diamonds, Hearts = 5, Spades }
  public enum Big : long { Huge = 5000000000L }

  public static class Values {
    static int Divide(int a, int b) { return a / b; }

    static string Describe(object o) {
      if (o is int) return "int " + (int)o;
      if (o is string) return "string " + (string)o;
      return "other";
    }

    public static int Run() {
      object boxed = 41;
      int unboxed = (int)boxed + 1;
      Console.WriteLine(Describe(boxed) + " " + unboxed);
      Console.WriteLine(Describe("x") + " " + (int)Suit.Hearts + " " + Describe(2.5));
      Big big = Big.Huge;
      Console.WriteLine("big " + (long)big);
      try {
        Console.WriteLine(Divide(1, 0));
      } catch (DivideByZeroException) {
        Console.WriteLine("divide by zero");
      } finally {
        Console.WriteLine("finally 1");
      }
      try {
        int m = int.MinValue;
        Console.WriteLine(m / -1);
      } catch (OverflowException) {
        Console.WriteLine("overflow");
      }
      try {
        long l = 300;
        byte b = checked((byte)l);
        Console.WriteLine(b);
      } catch (OverflowException) {
        Console.WriteLine("checked");
      }
      long wide = 300;
      int two = 200, minus = -1;
      Console.WriteLine("unchecked " + unchecked((byte)wide) + " " + unchecked((sbyte)two) + " " + unchecked((ushort)minus));
      uint u = 4000000000;
      Console.WriteLine("unsigned " + (ulong)u + " " + (double)u);
      float f = (float)(1.0 / 3.0);
      Console.WriteLine("single " + (f == 1.0f / 3.0f));
      double nan = double.NaN, other = double.NaN;
      Console.WriteLine("nan " + (nan < 1.0) + " " + (nan >= 1.0) + " " + !(nan < 1.0) + " " + (nan != other));
      int finallyRan = 0;
      for (int k = 0; k < 3; k++) {
        try {
          if (k == 1) continue;
        } finally {
          finallyRan++;
        }
      }
      Console.WriteLine("finally ran " + finallyRan);
      try {
        try {
          throw new InvalidOperationException("inner");
        } finally {
          Console.WriteLine("unwinding");
        }
      } catch (Exception e) {
        Console.WriteLine("caught " + e.Message);
      }
      string built = "";
      for (int k = 0; k < 5; k++) built = built + k + ",";
      Console.WriteLine(built);
      object o = "text";
      try {
        Console.WriteLine(((Suit[])o).Length);
      } catch (InvalidCastException) {
        Console.WriteLine("invalid cast");
      }
      int[] arr = new int[3];
      try {
        arr[3] = 1;
      } catch (IndexOutOfRangeException) {
        Console.WriteLine("index");
      }
      object[] objs = new string[1];
      try {
        objs[0] = 5;
      } catch (ArrayTypeMismatchException) {
        Console.WriteLine("mismatch");
      }
      bool[] flags = new bool[1];
      flags[0] = true;
      Console.WriteLine("flag " + flags[0]);
      // Small initialisers, whose data the compiler pads.
      byte[] small = {1, 2, 3};
      bool[] few = {true, false, true};
      short[] shorts = {4, 5, 6};
      Console.WriteLine("initialisers " + small.Length + " " + small[2] + " " + few[2] + " " +
                        shorts[2]);
      return 0;
    }
  }
}
