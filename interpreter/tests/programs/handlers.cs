// Delegate types the module declares itself: over static and instance methods, combined and
// removed with += and -=, empty as null, passed around, returning values and as event types.
using System;

namespace Programs {
  public delegate void Handler(int x);
  public delegate int Scorer(Seat seat, int bonus);

  public class Seat {
    public string Name;
    public int Total;
    public Seat(string name) { Name = name; }
    public void Add(int x) {
      Total += x;
      Console.WriteLine(Name + " adds " + x);
    }
    public int Score(Seat other, int bonus) { return Total + other.Total + bonus; }
  }

  public class Table {
    public delegate void Dealt(string card);
    public event Handler Changed;
    public event Dealt OnDealt;
    int value;
    public int Value {
      get { return value; }
      set {
        this.value = value;
        if (Changed != null) Changed(value);
      }
    }
    public void Deal(string card) {
      Dealt d = OnDealt;
      if (d != null) d(card);
    }
  }

  public static class Handlers {
    static int calls;
    static void Count(int x) {
      calls += x;
      Console.WriteLine("count " + x);
    }
    static void Twice(int x) { Console.WriteLine("twice " + (2 * x)); }
    static int Doubled(Seat seat, int bonus) { return 2 * seat.Total + bonus; }
    static void Fire(Handler h, int x) { h(x); }

    public static int Run() {
      Handler h = Count;
      h(3);
      h += Twice;
      Seat north = new Seat("north");
      h += north.Add;
      Fire(h, 4);
      h -= Twice;
      h(5);
      h -= Count;
      h -= north.Add;
      Console.WriteLine(h == null ? "empty" : "not empty");
      h += new Handler(north.Add);
      h -= new Handler(north.Add);
      Console.WriteLine(h == null ? "empty again" : "not empty");

      Scorer s = Doubled;
      Console.WriteLine("doubled " + s(north, 1));
      Seat south = new Seat("south");
      south.Total = 4;
      s = south.Score;
      Console.WriteLine("scored " + s(north, 2));
      Console.WriteLine(s is Scorer ? "is a scorer" : "not a scorer");

      Table table = new Table();
      table.Value = 1;
      table.Changed += Count;
      table.Changed += south.Add;
      table.Value = 6;
      table.Changed -= Count;
      table.Value = 7;
      table.OnDealt += delegate(string card) { Console.WriteLine("dealt " + card); };
      table.Deal("ace");
      return calls + north.Total + south.Total;
    }
  }
}
