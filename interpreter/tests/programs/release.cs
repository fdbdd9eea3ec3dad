// Long chains and deep trees of objects dropped at once: releasing them must not run out of
// native stack, whatever holds the references (fields, object arrays, lists, delegates).
using System;
using System.Collections.Generic;

namespace Programs {
  public class Link {
    public Link Next;
    public int Value;
  }

  public static class Release {
    const int Length = 300000;

    static int FieldChain() {
      Link head = null;
      for (int i = 0; i < Length; i++) {
        Link n = new Link();
        n.Next = head;
        n.Value = i;
        head = n;
      }
      int first = head.Value;
      head = null;
      return first;
    }

    static int ArrayChain() {
      object[] head = null;
      for (int i = 0; i < Length; i++) head = new object[] { head, i };
      int first = (int)head[1];
      head = null;
      return first;
    }

    static int ListChain() {
      List<object> head = new List<object>();
      for (int i = 0; i < Length; i++) head = new List<object> { head };
      int count = head.Count;
      head = null;
      return count;
    }

    static int DelegateChain() {
      Func<int> tail = () => 0;
      for (int i = 0; i < Length; i++) {
        Func<int> inner = tail;
        tail = () => inner == null ? 1 : 2;
      }
      int result = tail();
      tail = null;
      return result;
    }

    public static int Run() {
      Console.WriteLine("fields " + FieldChain());
      Console.WriteLine("arrays " + ArrayChain());
      Console.WriteLine("lists " + ListChain());
      Console.WriteLine("delegates " + DelegateChain());
      Link again = new Link();
      again.Next = new Link();
      Console.WriteLine("alive " + (again.Next != null));
      return 7;
    }
  }
}
