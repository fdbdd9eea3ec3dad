// What the module reads of run-time types and flag sets: the names of the types of native and
// module objects (nested, generic, boxed, arrays of native types), type identity, and [Flags]
// enums printed, formatted and parsed as member lists.
using System;
using System.Collections.Generic;

// In a namespace of its own: the type names it prints are its own.
namespace Programs.Reflected {
  [Flags] public enum Access { None = 0, Read = 1, Write = 2, Exec = 4, ReadWrite = Read | Write }
  [Flags] public enum Marks : byte { First = 1, Second = 2 }
  [Flags] public enum Reach : long { Low = 1, High = 1L << 40 }
  public enum Unflagged { One = 1, Two = 2 }

  public class Shelf {
    public class Slot { }
  }
  public class Crate<T> { }
  public struct Spot { public int X; }

  public static class Reflection {
    static void Show(object o) {
      Type t = o.GetType();
      Console.WriteLine(t.Name + " | " + t.FullName + " | " + t.Namespace);
    }

    public static int Run() {
      Show(new InvalidOperationException("x"));
      Show(new Shelf());
      Show(new Shelf.Slot());
      Show(new Crate<int>());
      Show(new Crate<string>());
      Show(new Crate<Shelf.Slot>());
      Show(new Crate<Crate<Access>>());
      Show(new Spot());
      Show(5);
      Show("s");
      Show(new List<int>());
      Show(Access.Read);
      Show(new int[0]);
      try {
        object none = null;
        none.ToString();
      } catch (Exception e) {
        Console.WriteLine(e.GetType().Name);
      }
      Console.WriteLine(typeof(Shelf).Name + " " + typeof(Shelf.Slot).FullName + " " + typeof(Shelf));
      Console.WriteLine((new Shelf().GetType() == typeof(Shelf)) + " " +
                        (typeof(Shelf) == typeof(Spot)) + " " + (typeof(int) == 3.GetType()) + " " +
                        (typeof(Access) == Access.Read.GetType()) + " " +
                        (typeof(Access) != typeof(Marks)));

      Access[] sets = { Access.Read | Access.Exec, Access.ReadWrite,
                        Access.Read | Access.Write | Access.Exec, (Access)0, (Access)8, (Access)9 };
      foreach (Access a in sets) Console.WriteLine(a);
      Console.WriteLine((Access.Write | Access.Exec).ToString() + " " +
                        string.Format("[{0}]", Access.Write | Access.Exec));
      Console.WriteLine((Marks)0 + " " + (Marks)3 + " " + (Reach.Low | Reach.High) + " " + (Unflagged)3);
      Console.WriteLine((Access.Read | Access.Exec).ToString("D") + " " + Marks.Second.ToString("d") +
                        " " + string.Format("{0:D}|{0:X}|{0:G}|{1:X}", Access.ReadWrite, Reach.High));
      try {
        Access.Read.ToString("Q");
      } catch (FormatException e) {
        Console.WriteLine(e.Message);
      }
      Access parsed = (Access)Enum.Parse(typeof(Access), "Read, Exec");
      Console.WriteLine(parsed + " " + (int)parsed + " " +
                        (int)(Access)Enum.Parse(typeof(Access), "Write,Exec"));
      // A method naming its own type, whose wrapper owns this very body.
      Console.WriteLine(typeof(Reflection).FullName);
      return (int)(Access.Read | Access.Exec);
    }
  }
}
