// A season report as a game's results screen formats one: aligned columns, number formats,
// percentages, padded names, parsed input lines and a text histogram.
using System;
using System.Collections.Generic;
using System.Text;

namespace Programs.Games {
  public class Result {
    public string Player;
    public int Played, Won;
    public long Chips;
    public double Seconds;
    public double Rate { get { return Played == 0 ? 0 : (double)Won / Played; } }
  }

  public static class Report {
    const string Input = "ann;12;7;15320;4021.5\nbob;9;2;-830;1500.25\ncy;20;15;120450;9000\n" +
                         "dee;0;0;0;0\n # comment\neve;5;5;999;61.125";

    static List<Result> Parse(string text) {
      var results = new List<Result>();
      foreach (string raw in text.Split('\n')) {
        string line = raw.Trim();
        if (line.Length == 0 || line.StartsWith("#")) continue;
        string[] f = line.Split(';');
        results.Add(new Result {
          Player = char.ToUpper(f[0][0]) + f[0].Substring(1),
          Played = int.Parse(f[1]),
          Won = int.Parse(f[2]),
          Chips = long.Parse(f[3]),
          Seconds = double.Parse(f[4], System.Globalization.CultureInfo.InvariantCulture)
        });
      }
      return results;
    }

    static string Clock(double seconds) {
      int total = (int)seconds;
      return string.Format("{0:D2}:{1:D2}:{2:D2}", total / 3600, total / 60 % 60, total % 60);
    }

    public static int Run() {
      List<Result> results = Parse(Input);
      results.Sort((a, b) => b.Chips.CompareTo(a.Chips));
      var sb = new StringBuilder();
      sb.AppendLine(string.Format("{0,-3}|{1,-8}|{2,6}|{3,5}|{4,8}|{5,12}|{6,9}", "#", "Player", "Played", "Won", "Rate", "Chips", "Time"));
      sb.AppendLine(new string('-', 58));
      int place = 0;
      foreach (Result r in results) {
        place++;
        sb.AppendFormat("{0,-3}|{1,-8}|{2,6}|{3,5}|{4,8:P1}|{5,12:N0}|{6,9}", place + ".", r.Player, r.Played, r.Won, r.Rate, r.Chips, Clock(r.Seconds));
        sb.AppendLine();
      }
      Console.Write(sb.ToString());
      long chips = 0;
      double best = 0;
      foreach (Result r in results) {
        chips += r.Chips;
        best = Math.Max(best, r.Rate);
      }
      Console.WriteLine("total chips " + chips.ToString("N0") + ", average " + (chips / (double)results.Count).ToString("F2") + ", best rate " + best.ToString("0.0%"));
      Console.WriteLine("hex " + chips.ToString("X") + " " + 255.ToString("x4") + " exp " + 123456.789.ToString("E3") + " fixed " + Math.PI.ToString("0.000") + " " + (-0.5).ToString("F0") + " " + 1234.5.ToString("#,##0.00"));
      foreach (Result r in results) {
        int bar = (int)Math.Round(r.Rate * 20);
        Console.WriteLine(r.Player.PadRight(6, '.') + "[" + new string('#', bar).PadRight(20) + "] " + r.Won + "/" + r.Played);
      }
      string names = string.Join(", ", results.ConvertAll(r => r.Player.ToLower()).ToArray());
      Console.WriteLine(names.Replace(", ", " & ") + " (" + names.Length + " chars, 'cy' at " + names.IndexOf("cy") + ")");
      Console.WriteLine(string.Format("{0} of {1} players won more than half: {2}", results.FindAll(r => r.Rate > 0.5).Count, results.Count, results.Exists(r => r.Won == r.Played && r.Played > 0)));
      return results.Count;
    }
  }
}
