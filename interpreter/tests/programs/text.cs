// String building with StringBuilder and the String members game code uses.
using System;
using System.Text;

namespace Programs {
  public static class Text {
    public static int Run() {
      StringBuilder sb = new StringBuilder();
      for (int i = 0; i < 3; i++) sb.Append(i).Append(';');
      sb.Append("end").Append(2.5).Append(true);
      Console.WriteLine(sb.ToString() + " " + sb.Length);
      StringBuilder framed = new StringBuilder("core");
      framed.Insert(0, "[").Append(']');
      framed.AppendFormat(" {0}-{1:D3}", "id", 7);
      framed.Replace("core", "CORE");
      Console.WriteLine(framed.ToString());
      framed.Remove(0, 1);
      framed.Length = 4;
      Console.WriteLine(framed.ToString());
      string joined = string.Join(",", new string[] { "a", "b", "c" });
      string formatted = string.Format("{0,4}|{1,-3}|{2:F2}", 12, "x", 3.14159);
      Console.WriteLine(joined + " " + formatted);
      string s = "Hello, World";
      Console.WriteLine(s.Substring(7) + " " + s.IndexOf("World") + " " + s.ToUpper() + " " + s.Replace("l", "L"));
      Console.WriteLine(s.StartsWith("Hell") + " " + s.Contains("lo,") + " " + s[4] + " " + "  pad ".Trim() + ".");
      char c = 'a';
      c++;
      Console.WriteLine("char " + c + " " + (int)c + " " + char.IsDigit('7'));
      return sb.Length;
    }
  }
}
