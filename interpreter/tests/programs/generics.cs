// The module's own generic classes over core-library generics, native generic methods with
// arguments, field-like events and generic methods of interfaces.
using System;
using System.Collections.Generic;
using System.Threading;

namespace Programs {
  public class Bag<T> {
    List<T> items = new List<T>();
    Dictionary<string, T> named = new Dictionary<string, T>();
    public static int Made;
    public Bag() { Made++; }
    public void Add(T x) { items.Add(x); }
    public void Name(string key, T x) { named[key] = x; }
    public int Count => items.Count;
    public T this[int i] => items[i];
    public T Named(string key) { return named[key]; }
    public List<T> Items { get { return items; } }
  }

  public class Pair<A, B> {
    public List<KeyValuePair<A, B>> Entries = new List<KeyValuePair<A, B>>();
    public void Put(A a, B b) { Entries.Add(new KeyValuePair<A, B>(a, b)); }
  }

  public class Button {
    public event Action Clicked;
    public event Action<int> Scored;
    public event Action<string> Pressed;
    public void Click() {
      if (Clicked != null) Clicked();
      Action<int> scored = Scored;
      if (scored != null) scored(3);
      if (Pressed != null) Pressed("pressed");
    }
  }

  public interface IPicker {
    T Pick<T>(T a, T b);
  }

  public class Second : IPicker {
    public T Pick<T>(T a, T b) { return b; }
  }

  // Each level runs in a construction over the one before.
  public class Nest<T> {
    public static int Depth(int levels) { return levels == 0 ? 0 : 1 + Nest<Nest<T>>.Depth(levels - 1); }
  }

  public static class Generics {
    public static int Nested(string levels) { return Nest<int>.Depth(int.Parse(levels)); }

    static int hits;
    static void One() { Console.WriteLine("one"); hits += 1; }
    static void Two() { Console.WriteLine("two"); hits += 10; }

    public static int Run() {
      Bag<int> numbers = new Bag<int>();
      numbers.Add(4);
      numbers.Add(5);
      numbers.Name("x", 9);
      Bag<string> words = new Bag<string>();
      words.Add("ace");
      words.Name("k", "king");
      int sum = 0;
      foreach (int n in numbers.Items) sum += n;
      Console.WriteLine("bag " + numbers.Count + " " + numbers[1] + " " + numbers.Named("x") + " " +
                        sum);
      Console.WriteLine("bag " + words.Count + " " + words[0] + " " + words.Named("k"));
      new Bag<int>();
      object held = words;
      Console.WriteLine("made " + Bag<int>.Made + " " + Bag<string>.Made + " " + (held is Bag<string>) +
                        " " + (held is Bag<int>));
      Pair<string, int> pair = new Pair<string, int>();
      pair.Put("q", 12);
      Console.WriteLine("pair " + pair.Entries[0].Key + "=" + pair.Entries[0].Value);

      int[] ints = { 1, 2, 3 };
      Array.Resize(ref ints, 5);
      ints[4] = 7;
      string[] names = { "a", "b", "c" };
      Array.Resize(ref names, 2);
      Console.WriteLine("resize " + ints.Length + " " + ints[2] + ints[3] + ints[4] + " " +
                        names.Length + " " + string.Join(",", names));

      Button button = new Button();
      button.Clicked += One;
      button.Clicked += Two;
      button.Scored += n => hits += n * 100;
      Action<string> print = what => Console.WriteLine(what);
      button.Pressed += print;
      button.Click();
      button.Clicked -= One;
      button.Click();
      button.Clicked -= Two;
      button.Pressed -= print;
      button.Click();
      Console.WriteLine("hits " + hits);

      Second first = new Second(), other = new Second(), slot = null;
      Second was = Interlocked.CompareExchange(ref slot, first, null);
      Second kept = Interlocked.CompareExchange(ref slot, other, null);
      double level = 1.5;
      double before = Interlocked.CompareExchange(ref level, 2.5, 1.5);
      long big = 5000000000L;
      Interlocked.Exchange(ref big, big * 2);
      Console.WriteLine("interlocked " + (was == null) + " " + (kept == first) + " " + (slot == first) +
                        " " + before + " " + level + " " + big);

      IPicker picker = new Second();
      Console.WriteLine("pick " + picker.Pick(1, 2) + " " + picker.Pick("x", "y"));
      return numbers.Count + words.Count;
    }
  }
}
