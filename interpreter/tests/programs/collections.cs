// Core-library generics, foreach and using with disposal, and iterators.
using System;
using System.Collections;
using System.Collections.Generic;

namespace Programs {
  public struct Key {
    public int A, B;
    public Key(int a, int b) { A = a; B = b; }
  }

  public class Resource : IDisposable {
    string name;
    public Resource(string name) { this.name = name; }
    public void Dispose() { Console.WriteLine("dispose " + name); }
  }

  // An enumerable of its own: foreach disposes its enumerator when the loop ends normally.
  public class Range : IEnumerable<int> {
    int count;
    public Range(int count) { this.count = count; }
    public IEnumerator<int> GetEnumerator() { return new Walker(count); }
    IEnumerator IEnumerable.GetEnumerator() { return GetEnumerator(); }

    class Walker : IEnumerator<int> {
      int left, current;
      public Walker(int count) { left = count; }
      public int Current { get { return current; } }
      object IEnumerator.Current { get { return current; } }
      public bool MoveNext() {
        if (left == 0) return false;
        current = left--;
        return true;
      }
      public void Reset() {}
      public void Dispose() { Console.WriteLine("walker disposed"); }
    }
  }

  public static class Collections {
    static IEnumerable<int> Evens(int limit) {
      for (int i = 0; i < limit; i += 2) yield return i;
    }

    static IEnumerable<string> Words() {
      yield return "ace";
      yield return "king";
    }

    public static IEnumerator Countdown(int from) {
      while (from > 0) {
        yield return from;
        from--;
      }
    }

    static IEnumerable<int> Guarded(int limit) {
      try {
        for (int i = 0; i < limit; i++) yield return i;
      } finally {
        Console.WriteLine("iterator finally");
      }
    }

    // Arrays and lists alike, through the interface: foreach asks the array for an
    // IEnumerator<T> and disposes it.
    static int SumOf(IEnumerable<int> values) {
      int sum = 0;
      foreach (int v in values) sum += v;
      return sum;
    }
    static string JoinOf(IEnumerable<string> parts) {
      string joined = "";
      foreach (string p in parts) joined += p;
      return joined;
    }

    public static int Run() {
      List<int> list = new List<int>();
      for (int i = 0; i < 10; i++) list.Add(i * i);
      int total = 0;
      foreach (int v in list) total += v;
      Console.WriteLine("list " + list.Count + " " + total);
      Dictionary<string, int> map = new Dictionary<string, int>();
      map["one"] = 1;
      map["two"] = 2;
      int found;
      Console.WriteLine("map " + map["two"] + " " + map.TryGetValue("three", out found) + " " + found);
      Dictionary<Key, string> byKey = new Dictionary<Key, string>();
      byKey[new Key(1, 2)] = "a";
      Console.WriteLine("struct key " + byKey.ContainsKey(new Key(1, 2)) + " " + byKey.ContainsKey(new Key(2, 1)));
      using (Resource r = new Resource("r1")) {
        Console.WriteLine("using");
      }
      int evens = 0;
      foreach (int e in Evens(9)) evens += e;
      Console.WriteLine("evens " + evens);
      foreach (int g in Guarded(5)) {
        Console.WriteLine("guarded " + g);
        if (g == 1) break;
      }
      foreach (KeyValuePair<string, int> pair in map) Console.WriteLine(pair.Key + "=" + pair.Value);
      foreach (string name in map.Keys) Console.WriteLine("key " + name);
      List<Key> keys = new List<Key>();
      keys.Add(new Key(3, 4));
      Key copy = keys[0];
      copy.A = 9;
      Console.WriteLine("copied " + keys[0].A + " " + copy.A);
      int walked = 0;
      foreach (int w in new Range(3)) walked = walked * 10 + w;
      Console.WriteLine("walked " + walked);
      // Interpreted sequences handed to native code as IEnumerable<T>.
      List<int> gathered = new List<int>(Evens(5));
      gathered.AddRange(new Range(2));
      Console.WriteLine("gathered " + gathered.Count + " " + gathered[2] + " " + gathered[4] + " " +
                        string.Join("+", Words()));
      Console.WriteLine("as sequences " + SumOf(new int[] {1, 2, 3}) + " " + SumOf(gathered) + " " +
                        JoinOf(new string[] {"a", "b"}));
      return total;
    }
  }
}
