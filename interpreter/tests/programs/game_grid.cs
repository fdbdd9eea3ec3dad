// A board search as a puzzle game runs it: breadth-first paths with Queue and HashSet over
// module structures, flood fills of regions, and the moves a path takes, printed on a map.
using System;
using System.Collections.Generic;
using System.Text;

namespace Programs.Games {
  public struct Spot : IEquatable<Spot> {
    public readonly int X, Y;
    public Spot(int x, int y) { X = x; Y = y; }
    public bool Equals(Spot other) { return X == other.X && Y == other.Y; }
    public override bool Equals(object o) { return o is Spot && Equals((Spot)o); }
    public override int GetHashCode() { return X * 397 ^ Y; }
    public override string ToString() { return "(" + X + "," + Y + ")"; }
  }

  public class Board {
    readonly string[] rows;
    public Board(params string[] rows) { this.rows = rows; }
    public int Width { get { return rows[0].Length; } }
    public int Height { get { return rows.Length; } }
    public char At(Spot s) { return rows[s.Y][s.X]; }
    public bool Open(Spot s) { return s.X >= 0 && s.Y >= 0 && s.X < Width && s.Y < Height && At(s) != '#'; }
    public Spot Find(char c) {
      for (int y = 0; y < Height; y++) {
        int x = rows[y].IndexOf(c);
        if (x >= 0) return new Spot(x, y);
      }
      throw new KeyNotFoundException("no " + c);
    }
    public string Draw(ICollection<Spot> marks) {
      var sb = new StringBuilder();
      for (int y = 0; y < Height; y++) {
        for (int x = 0; x < Width; x++) {
          var s = new Spot(x, y);
          char c = At(s);
          sb.Append(marks.Contains(s) && c == '.' ? '*' : c);
        }
        sb.Append('\n');
      }
      return sb.ToString();
    }
  }

  public static class GridSearch {
    static readonly Spot[] Steps = { new Spot(1, 0), new Spot(0, 1), new Spot(-1, 0), new Spot(0, -1) };

    static List<Spot> Path(Board board, Spot from, Spot to, out int visited) {
      var queue = new Queue<Spot>();
      var seen = new HashSet<Spot> { from };
      var previous = new Dictionary<Spot, Spot>();
      queue.Enqueue(from);
      visited = 0;
      while (queue.Count > 0) {
        Spot s = queue.Dequeue();
        visited++;
        if (s.Equals(to)) {
          var path = new List<Spot>();
          for (Spot p = to; !p.Equals(from); p = previous[p]) path.Add(p);
          path.Add(from);
          path.Reverse();
          return path;
        }
        foreach (Spot d in Steps) {
          var n = new Spot(s.X + d.X, s.Y + d.Y);
          if (board.Open(n) && seen.Add(n)) {
            previous[n] = s;
            queue.Enqueue(n);
          }
        }
      }
      return null;
    }

    static int Regions(Board board, out int largest) {
      var seen = new HashSet<Spot>();
      int count = 0;
      largest = 0;
      for (int y = 0; y < board.Height; y++) {
        for (int x = 0; x < board.Width; x++) {
          var start = new Spot(x, y);
          if (!board.Open(start) || seen.Contains(start)) continue;
          count++;
          int size = 0;
          var stack = new Stack<Spot>();
          stack.Push(start);
          seen.Add(start);
          while (stack.Count > 0) {
            Spot s = stack.Pop();
            size++;
            foreach (Spot d in Steps) {
              var n = new Spot(s.X + d.X, s.Y + d.Y);
              if (board.Open(n) && !seen.Contains(n)) {
                seen.Add(n);
                stack.Push(n);
              }
            }
          }
          largest = Math.Max(largest, size);
        }
      }
      return count;
    }

    static string Moves(List<Spot> path) {
      var sb = new StringBuilder();
      for (int i = 1; i < path.Count; i++) {
        int dx = path[i].X - path[i - 1].X, dy = path[i].Y - path[i - 1].Y;
        sb.Append(dx == 1 ? 'R' : dx == -1 ? 'L' : dy == 1 ? 'D' : 'U');
      }
      return sb.ToString();
    }

    public static int Run() {
      var board = new Board(
          "S..#......",
          ".#.#.####.",
          ".#...#..#.",
          ".####.#.#.",
          "......#..E",
          "#####.####",
          "..#.......");
      Spot start = board.Find('S'), end = board.Find('E');
      int visited;
      List<Spot> path = Path(board, start, end, out visited);
      Console.WriteLine("path " + (path.Count - 1) + " steps, visited " + visited + ": " + Moves(path));
      Console.Write(board.Draw(new HashSet<Spot>(path)));
      Console.WriteLine("through " + string.Join(" ", path.GetRange(0, 4)) + " ... " + path[path.Count - 1]);
      int largest;
      Console.WriteLine("regions " + Regions(board, out largest) + ", largest " + largest);
      var walled = new Board("S#E", "##.", "...");
      Console.WriteLine("walled " + (Path(walled, walled.Find('S'), walled.Find('E'), out visited) == null) + " after " + visited);
      try {
        board.Find('X');
      } catch (KeyNotFoundException e) {
        Console.WriteLine("missing: " + e.Message);
      }
      var distances = new Dictionary<Spot, int>();
      for (int i = 0; i < path.Count; i++) distances[path[i]] = i;
      Console.WriteLine("distance to (9,3) " + distances[new Spot(9, 3)] + ", known " + distances.ContainsKey(new Spot(9, 0)) + " " + distances.ContainsKey(new Spot(5, 4)));
      return path.Count;
    }
  }
}
