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

  // A small value type as game code moves it: through locals, arrays, fields and calls.
  public struct Vec3 {
    public double X, Y, Z;
    public Vec3(double x, double y, double z) {
      X = x;
      Y = y;
      Z = z;
    }
    public static Vec3 operator +(Vec3 a, Vec3 b) { return new Vec3(a.X + b.X, a.Y + b.Y, a.Z + b.Z); }
    public static Vec3 operator *(Vec3 a, double s) { return new Vec3(a.X * s, a.Y * s, a.Z * s); }
    public double Dot(Vec3 o) { return X * o.X + Y * o.Y + Z * o.Z; }
  }

  public class Body {
    public Vec3 Position;
    public Vec3 Velocity;
  }

  public class Particle {
    public int Life;
    public double X;
    public Particle(int life, double x) {
      Life = life;
      X = x;
    }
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

    static Vec3 Step(Vec3 v, double dt) { return v * dt; }

    public static int Structures() {
      Vec3[] points = new Vec3[1000];
      Body[] bodies = new Body[100];
      for (int i = 0; i < bodies.Length; i++) {
        bodies[i] = new Body();
        bodies[i].Velocity = new Vec3(i & 3, 1, -(i & 7));
      }
      double acc = 0;
      for (int pass = 0; pass < 200; pass++) {
        Vec3 step = new Vec3(pass & 1, 0.5, -0.25);
        for (int i = 0; i < points.Length; i++) {
          points[i] = points[i] + Step(step, 0.5);
          acc += points[i].Dot(step);
        }
        for (int i = 0; i < bodies.Length; i++) {
          Body b = bodies[i];
          b.Position = b.Position + b.Velocity * 0.25;
          acc += b.Position.X - b.Position.Z;
        }
      }
      return (int)(acc % 1000000007.0);
    }

    public static int Allocation() {
      int sum = 0;
      Particle keep = null;
      for (int i = 0; i < 1000000; i++) {
        Particle p = new Particle(i & 15, i * 0.5);
        if ((i & 1023) == 0) keep = p;
        sum += p.Life + ((int)p.X & 0xFF);
      }
      return sum + keep.Life;
    }

    // Fills a List<int> and a Dictionary<int,int> and sums them: run alone in a process, its peak
    // memory shows what a collection of numbers costs per element.
    public static int CollectionFill() {
      List<int> list = new List<int>();
      for (int i = 0; i < 2000000; i++) list.Add(i * 7);
      Dictionary<int, int> map = new Dictionary<int, int>();
      for (int i = 0; i < 500000; i++) map[i] = i ^ 0x5555;
      long sum = 0;
      foreach (int v in list) sum += v;
      foreach (KeyValuePair<int, int> pair in map) sum += pair.Value;
      return (int)(sum ^ (sum >> 32));
    }

    // Nothing at all: run alone in a process, its peak memory is the runner's own.
    public static int Empty() { return 0; }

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
