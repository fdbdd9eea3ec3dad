// Module structures with operators as the keys of native dictionaries and sets: a hex map's
// coordinates added, compared and hashed, tiles looked up, moved and grouped by value.
using System;
using System.Collections.Generic;

namespace Programs.Games {
  public struct Hex {
    public readonly int Q, R;
    public Hex(int q, int r) { Q = q; R = r; }
    public int S { get { return -Q - R; } }
    public static Hex operator +(Hex a, Hex b) { return new Hex(a.Q + b.Q, a.R + b.R); }
    public static Hex operator -(Hex a, Hex b) { return new Hex(a.Q - b.Q, a.R - b.R); }
    public static Hex operator *(Hex a, int k) { return new Hex(a.Q * k, a.R * k); }
    public static bool operator ==(Hex a, Hex b) { return a.Q == b.Q && a.R == b.R; }
    public static bool operator !=(Hex a, Hex b) { return !(a == b); }
    public override bool Equals(object o) { return o is Hex && this == (Hex)o; }
    public override int GetHashCode() { return Q * 7919 + R; }
    public int Length { get { return (Math.Abs(Q) + Math.Abs(R) + Math.Abs(S)) / 2; } }
    public override string ToString() { return "<" + Q + "," + R + ">"; }
    public static readonly Hex[] Directions = {
        new Hex(1, 0), new Hex(1, -1), new Hex(0, -1), new Hex(-1, 0), new Hex(-1, 1), new Hex(0, 1) };
  }

  public enum Terrain { Grass, Water, Rock }

  public struct Tile {
    public Terrain Kind;
    public int Height;
    public override string ToString() { return Kind + "@" + Height; }
  }

  // A structure key without its own equality: the platform compares its fields.
  public struct Pair {
    public int A, B;
  }

  public static class StructureKeys {
    public static int Run() {
      var map = new Dictionary<Hex, Tile>();
      var origin = new Hex(0, 0);
      for (int ring = 0; ring <= 2; ring++) {
        for (int d = 0; d < 6; d++) {
          Hex h = origin + Hex.Directions[d] * ring;
          map[h] = new Tile { Kind = (Terrain)((ring + d) % 3), Height = ring * 10 + d };
        }
      }
      Console.WriteLine("tiles " + map.Count + " centre " + map[new Hex(0, 0)] + " " + map[new Hex(2, -2)]);
      Hex step = new Hex(1, -1);
      Console.WriteLine("ops " + (step + step) + " " + (step - new Hex(3, 3)) + " " + (step * 3).Length + " " + (step == new Hex(1, -1)) + " " + (step != origin));
      Tile t;
      Console.WriteLine("lookup " + map.TryGetValue(new Hex(-1, 1), out t) + " " + t + " " + map.TryGetValue(new Hex(5, 5), out t) + " " + t);
      Tile changed = map[new Hex(1, 0)];
      changed.Height = 99;
      Console.WriteLine("copy " + map[new Hex(1, 0)].Height + " " + changed.Height);
      map[new Hex(1, 0)] = changed;
      Console.WriteLine("stored " + map[new Hex(1, 0)].Height);
      var visited = new HashSet<Hex>();
      var frontier = new Queue<Hex>();
      frontier.Enqueue(origin);
      visited.Add(origin);
      while (frontier.Count > 0) {
        Hex h = frontier.Dequeue();
        foreach (Hex d in Hex.Directions) {
          Hex n = h + d;
          if (map.ContainsKey(n) && map[n].Kind != Terrain.Rock && visited.Add(n)) frontier.Enqueue(n);
        }
      }
      Console.WriteLine("reachable " + visited.Count + " contains " + visited.Contains(new Hex(2, 0)) + " " + visited.Contains(new Hex(0, 2)));
      var byKind = new Dictionary<Terrain, List<Hex>>();
      foreach (KeyValuePair<Hex, Tile> e in map) {
        List<Hex> list;
        if (!byKind.TryGetValue(e.Value.Kind, out list)) byKind[e.Value.Kind] = list = new List<Hex>();
        list.Add(e.Key);
      }
      foreach (Terrain k in new[] { Terrain.Grass, Terrain.Water, Terrain.Rock }) {
        Console.WriteLine(k + ": " + string.Join(" ", byKind[k]));
      }
      var pairs = new Dictionary<Pair, string>();
      pairs[new Pair { A = 1, B = 2 }] = "first";
      pairs[new Pair { A = 1, B = 2 }] = "again";
      pairs[new Pair { A = 2, B = 1 }] = "other";
      Console.WriteLine("pairs " + pairs.Count + " " + pairs[new Pair { A = 1, B = 2 }] + " " + new Pair { A = 3 }.Equals(new Pair { A = 3 }));
      bool removed = map.Remove(new Hex(0, 0));
      Console.WriteLine("removed " + removed + " " + map.Remove(new Hex(0, 0)) + " left " + map.Count);
      return map.Count;
    }
  }
}
