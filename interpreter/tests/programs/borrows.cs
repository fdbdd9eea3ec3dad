// Object values loaded from locals and arguments while the local, the argument or a field they
// came from changes before the value is used: each object must stay alive as long as the stack
// holds it (the sanitizer build catches a use after release). Native methods called on the address
// of a local or an argument: instance methods work on the value held there, static ones write
// through the address.
using System;
using System.Collections.Generic;
using System.Threading;

namespace Programs {
  public class Node {
    public int V;
    public Node Next;
    public Node(int v) { V = v; }
    public int Take(Node other) { return V + (other == null ? 0 : other.V); }
    public void Hold(Node other) { Next = other; }
  }

  public static class Borrows {
    static Node Cleared(ref Node n) {
      n = null;
      return null;
    }

    static int Bump() { return 10; }

    static int Zero(int[] ignored) { return 0; }

    static int Fail() { throw new InvalidOperationException("fail"); }

    static Node Make(int v) {
      Node n = new Node(v);
      return n;
    }

    static int OverwriteArgument(Node a) { return a.Take(a = new Node(5)); }

    static string ThroughArgument(List<int>.Enumerator e, int count) {
      e.MoveNext();
      Interlocked.Increment(ref count);
      return e.Current + " " + count;
    }

    public static int Run() {
      Node n = new Node(1);
      Console.WriteLine("local " + n.Take(n = null));
      Console.WriteLine("argument " + OverwriteArgument(new Node(1)));
      n = new Node(2);
      Console.WriteLine("address " + n.Take(Cleared(ref n)));
      Node h = new Node(1);
      h.Next = new Node(3);
      Console.WriteLine("field " + h.Next.Take(h.Next = null));
      n = new Node(1);
      n.V += Bump();
      Console.WriteLine("compound " + n.V);
      n = new Node(1);
      n.V += (n = new Node(100)).V;
      Console.WriteLine("compound replaced " + n.V);
      Console.WriteLine("returned " + Make(7).V);
      Node holder = new Node(0);
      n = new Node(4);
      holder.Hold(n);
      n = null;
      Console.WriteLine("kept " + holder.Next.V);
      n = new Node(6);
      try {
        n.Take(new Node(Fail()));
      } catch (InvalidOperationException) {
        Console.WriteLine("after fault " + n.V);
      }
      int[] a = new int[3];
      a[0] = 5;
      Console.WriteLine("array " + a[Zero(a = null)]);
      List<int> list = new List<int> { 4, 5, 6 };
      List<int>.Enumerator walk = list.GetEnumerator();
      walk.MoveNext();
      List<int>.Enumerator copy = walk;
      walk.MoveNext();
      int hits = 0;
      Interlocked.Increment(ref hits);
      Console.WriteLine("through address " + walk.Current + " " + copy.Current + " " + hits + " " +
                        ThroughArgument(walk, 1) + " " + walk.Current);
      return 0;
    }
  }
}
