// A coroutine scheduler as a game's frame loop runs one: routines are iterators that yield
// waits, nest other routines, finish early, fault, and clean up in finally blocks.
using System;
using System.Collections;
using System.Collections.Generic;

namespace Programs.Games {
  public abstract class Wait {
    public abstract bool Done(int frame);
  }

  public class Frames : Wait {
    readonly int until;
    public Frames(int now, int count) { until = now + count; }
    public override bool Done(int frame) { return frame >= until; }
  }

  public class Until : Wait {
    readonly Func<bool> condition;
    public Until(Func<bool> condition) { this.condition = condition; }
    public override bool Done(int frame) { return condition(); }
  }

  public class Scheduler {
    class Routine {
      public string Name;
      public Stack<IEnumerator> Frames = new Stack<IEnumerator>();
      public Wait Waiting;
    }

    readonly List<Routine> routines = new List<Routine>();
    public int Frame;
    public readonly List<string> Log = new List<string>();

    public void Start(string name, IEnumerator body) {
      var r = new Routine { Name = name };
      r.Frames.Push(body);
      routines.Add(r);
    }

    public int Running { get { return routines.Count; } }

    public void Tick() {
      Frame++;
      foreach (Routine r in routines.ToArray()) Step(r);
    }

    void Step(Routine r) {
      if (r.Waiting != null) {
        if (!r.Waiting.Done(Frame)) return;
        r.Waiting = null;
      }
      while (r.Frames.Count > 0) {
        IEnumerator top = r.Frames.Peek();
        bool more;
        try {
          more = top.MoveNext();
        } catch (InvalidOperationException e) {
          Log.Add(Frame + " " + r.Name + " faulted: " + e.Message);
          while (r.Frames.Count > 0) {
            var d = r.Frames.Pop() as IDisposable;
            if (d != null) d.Dispose();
          }
          break;
        }
        if (!more) {
          r.Frames.Pop();
          continue;
        }
        object yielded = top.Current;
        if (yielded is IEnumerator) {
          r.Frames.Push((IEnumerator)yielded);
          continue;
        }
        r.Waiting = yielded as Wait;
        if (yielded is string) Log.Add(Frame + " " + r.Name + " says " + yielded);
        return;
      }
      routines.Remove(r);
      Log.Add(Frame + " " + r.Name + " done");
    }

    public void Stop(string name) {
      foreach (Routine r in routines) {
        if (r.Name != name) continue;
        while (r.Frames.Count > 0) {
          var d = r.Frames.Pop() as IDisposable;
          if (d != null) d.Dispose();
        }
        routines.Remove(r);
        Log.Add(Frame + " " + name + " stopped");
        return;
      }
    }
  }

  public static class Coroutines {
    static Scheduler scheduler;
    static int coins;

    static IEnumerator Countdown(string label, int from) {
      for (int i = from; i > 0; i--) {
        yield return label + i;
        yield return new Frames(scheduler.Frame, 1);
      }
    }

    static IEnumerator Intro() {
      yield return "hello";
      yield return Countdown("t", 3);
      yield return new Until(() => coins >= 3);
      yield return "rich";
    }

    static IEnumerator Collector() {
      try {
        while (true) {
          coins++;
          yield return "coin " + coins;
          yield return new Frames(scheduler.Frame, 2);
        }
      } finally {
        scheduler.Log.Add(scheduler.Frame + " collector cleans up with " + coins);
      }
    }

    static IEnumerator Faulty() {
      yield return Countdown("f", 1);
      throw new InvalidOperationException("lost connection");
    }

    static IEnumerable<int> Evens(int limit) {
      for (int i = 0; i <= limit; i += 2) yield return i;
    }

    public static int Run() {
      scheduler = new Scheduler();
      scheduler.Start("intro", Intro());
      scheduler.Start("collector", Collector());
      scheduler.Start("faulty", Faulty());
      for (int i = 0; i < 12 && scheduler.Running > 0; i++) {
        scheduler.Tick();
        if (scheduler.Frame == 9) scheduler.Stop("collector");
      }
      foreach (string line in scheduler.Log) Console.WriteLine(line);
      int sum = 0;
      foreach (int e in Evens(10)) sum += e;
      IEnumerator<int> partial = Evens(100).GetEnumerator();
      partial.MoveNext();
      partial.MoveNext();
      Console.WriteLine("evens " + sum + " second " + partial.Current + " frames " + scheduler.Frame + " coins " + coins);
      return scheduler.Running;
    }
  }
}
