// The interpreter benchmark programs: each static method does one kind of work and returns a
// checksum so every runner can be checked for the same answer.
using System;
using System.Collections.Generic;
using System.Text;

namespace Bench {
  public class Counter {
    public int Value;
    public long Total;
  }

  public abstract class Op {
    public abstract int Apply(int x);
  }

  public class AddOne : Op {
    public override int Apply(int x) { return x + 1; }
  }

  public class Twice : Op {
    public override int Apply(int x) { return x * 2 % 1000003; }
  }

  public static class Workloads {
    static int Fib(int n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

    public static int Recursion() { return Fib(30); }

    public static int Arithmetic() {
      int a = 1, b = 7;
      long acc = 0;
      for (int i = 0; i < 3000000; i++) {
        a = (a * 31 + i) & 0xFFFF;
        b ^= a << 3;
        acc += a - (b >> 2);
      }
      return (int)(acc ^ (acc >> 32));
    }

    public static int Arrays() {
      int[] data = new int[10000];
      for (int i = 0; i < data.Length; i++) data[i] = i * 3;
      int sum = 0;
      for (int pass = 0; pass < 100; pass++) {
        for (int i = 1; i < data.Length; i++) {
          data[i] = data[i - 1] + data[i] & 0x7FFF;
          sum += data[i];
        }
      }
      return sum;
    }

    public static int Fields() {
      Counter c = new Counter();
      for (int i = 0; i < 2000000; i++) {
        c.Value += i & 7;
        c.Total += c.Value;
      }
      return (int)c.Total;
    }

    public static int VirtualCalls() {
      Op[] ops = { new AddOne(), new Twice() };
      int x = 1;
      for (int i = 0; i < 2000000; i++) x = ops[i & 1].Apply(x);
      return x;
    }

    public static int Strings() {
      int length = 0;
      for (int round = 0; round < 200; round++) {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < 200; i++) sb.Append(i).Append(';');
        length += sb.ToString().Length;
      }
      return length;
    }

    public static int Collections() {
      List<int> list = new List<int>();
      Dictionary<int, int> map = new Dictionary<int, int>();
      for (int i = 0; i < 100000; i++) {
        list.Add(i);
        map[i & 1023] = i;
      }
      long sum = 0;
      foreach (int v in list) sum += v;
      for (int i = 0; i < 1024; i++) sum += map[i];
      return (int)sum;
    }
  }
}
