// Module classes standing on plain native classes: event arguments derived from EventArgs in the
// standard event pattern, lists and tables derived from the native collections, a dice derived
// from Random; each kept and handed back by native code as the whole object.
using System;
using System.Collections.Generic;

namespace Programs.Events {
  public class ScoreArgs : EventArgs {
    public readonly int Score;
    public ScoreArgs(int score) { Score = score; }
    public override string ToString() { return "score " + Score; }
  }

  public class BonusArgs : ScoreArgs {
    public string Reason;
    public BonusArgs(string reason) : base(100) { Reason = reason; }
  }

  public class Table {
    public event EventHandler<ScoreArgs> Scored;
    public event EventHandler Changed;
    public int Raised;

    public void Score(int points) {
      EventHandler<ScoreArgs> handler = Scored;
      if (handler != null) handler(this, new ScoreArgs(points));
      OnChanged(points > 10 ? new BonusArgs("big") : EventArgs.Empty);
    }

    protected virtual void OnChanged(EventArgs e) {
      Raised++;
      EventHandler handler = Changed;
      if (handler != null) handler(this, e);
    }
  }

  public class Hand : List<object> {
    public string Owner;
    public Hand(string owner) { Owner = owner; }
    public int Points() {
      int sum = 0;
      foreach (object o in this) if (o is int) sum += (int)o;
      return sum;
    }
  }

  public class Settings : Dictionary<string, object> {
    public int Version = 2;
  }

  public class Dice : Random {
    public int Rolls;
    public Dice(int seed) : base(seed) {}
    public int Roll() {
      Rolls++;
      return Next(1, 7);
    }
  }

  public static class Run {
    static int total;

    static void OnScored(object sender, ScoreArgs e) {
      total += e.Score;
      Console.WriteLine("scored " + e.Score + " by " + sender.GetType().Name);
    }

    static void OnChanged(object sender, EventArgs e) {
      var bonus = e as BonusArgs;
      Console.WriteLine("changed: " + (bonus != null ? bonus.Reason + " " + bonus.Score : e.ToString()) +
                        " " + (e is ScoreArgs) + " " + (e == EventArgs.Empty) + " " +
                        e.GetType().Name);
    }

    static void Pattern() {
      var table = new Table();
      table.Scored += OnScored;
      table.Changed += OnChanged;
      table.Score(3);
      table.Score(12);
      table.Scored -= OnScored;
      table.Score(1);
      table.Changed -= OnChanged;
      Console.WriteLine(total + " " + table.Raised);
      EventHandler<BonusArgs> typed = (s, e) => Console.WriteLine("typed " + e.Reason + " " + (s == null));
      typed(null, new BonusArgs("again"));
      Action<EventArgs> plain = e => Console.WriteLine("action " + e);
      plain(new ScoreArgs(9));
    }

    static void Kept() {
      EventArgs a = new ScoreArgs(1);
      object o = a;
      Console.WriteLine((o is EventArgs) + " " + ((ScoreArgs)o).Score + " " + (o is BonusArgs) +
                        " " + (EventArgs.Empty is ScoreArgs) + " " + (EventArgs.Empty as ScoreArgs == null));
      var list = new List<EventArgs> { new ScoreArgs(5), EventArgs.Empty, new BonusArgs("kept") };
      foreach (EventArgs x in list) {
        Console.Write(x is ScoreArgs ? ((ScoreArgs)x).Score.ToString() : "empty");
        Console.Write(";");
      }
      Console.WriteLine(list.IndexOf(a) + " " + list.Contains(EventArgs.Empty));
      list.Add(a);
      Console.WriteLine(list.IndexOf(a) + " " + ReferenceEquals(list[3], a));
      var byName = new Dictionary<string, EventArgs> { { "s", new ScoreArgs(8) } };
      EventArgs found;
      Console.WriteLine(byName.TryGetValue("s", out found) + " " + ((ScoreArgs)found).Score);
      EventArgs[] array = { new BonusArgs("array"), EventArgs.Empty };
      Console.WriteLine(((BonusArgs)array[0]).Reason + " " + array.Length + " " + string.Join(", ", list));
      object[] objects = new object[1];
      objects[0] = new ScoreArgs(4);
      Console.WriteLine(objects[0]);
    }

    static void Collections() {
      var hand = new Hand("ann");
      hand.Add(3);
      hand.Add("queen");
      hand.Add(9);
      Console.WriteLine(hand.Owner + " " + hand.Count + " " + hand[1] + " " + hand.Points() + " " +
                        hand.Contains(9) + " " + hand.IndexOf("queen"));
      Console.WriteLine(string.Join(",", hand));
      List<object> asList = hand;
      asList.Insert(0, 1);
      asList.Remove("queen");
      foreach (object v in hand) Console.Write(v + ";");
      Console.WriteLine(" " + hand.Points());
      hand.Sort((x, y) => x.ToString().CompareTo(y.ToString()));
      Console.WriteLine(string.Join(" ", hand.ToArray()));
      var settings = new Settings();
      settings["volume"] = 7;
      settings.Add("name", "table");
      Console.WriteLine(settings.Count + " " + settings["volume"] + " " + settings.ContainsKey("name") +
                        " " + settings.Version);
      foreach (KeyValuePair<string, object> pair in settings) Console.Write(pair.Key + "=" + pair.Value + " ");
      Console.WriteLine();
      IDictionary<string, object> asTable = settings;
      Console.WriteLine(asTable["name"]);
    }

    static void Numbers() {
      var dice = new Dice(42);
      var plain = new Random(42);
      bool same = true;
      for (int i = 0; i < 20; i++) same &= dice.Roll() == plain.Next(1, 7);
      Console.WriteLine(same + " " + dice.Rolls + " " + dice.Next(100) + " " + (dice is Random));
    }

    public static int Main() {
      Pattern();
      Kept();
      Collections();
      Numbers();
      return total;
    }
  }
}
