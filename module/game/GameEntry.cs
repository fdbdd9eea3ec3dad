// The sample game module's entry class: the object the host's entry bridge creates when the main
// scene is up. It shows the road a real game module takes into the native side: it logs through
// the engine log, schedules a timer, runs a coroutine and answers named calls from native code.
//
// The host calls, in this order: the parameterless constructor, Attach(Transform) with the
// bridge's transform, Awake(); later Start, OnEnable, OnDisable and OnDestroy when a bridge
// forwards them. Every line it logs starts with "[game] " so tests and the client can pick it out.
using System.Collections;
using UnityEngine;

namespace SampleGame {

public class GameEntry {
  const string Prefix = "[game] ";
  // Seconds until the timer fires, and how often the routine steps before it ends.
  const float TimerDelay = 0.5f;
  const int RoutineSteps = 3;

  static int staticCalls;

  Transform attached;
  bool faultArmed;
  int timerFires;
  int routineSteps;

  public GameEntry() {
    Log("constructed");
  }

  public void Attach(Transform transform) {
    attached = transform;
    Log("attached to " + (transform == null ? "nothing" : transform.gameObject.name));
  }

  public void Awake() {
    Log("started");
    TimerScheduler.Schedule(OnTimer, TimerDelay, null);
    MainThreadQueue.Instance.StartCoroutine(Routine());
  }

  public void Start() {
    CheckFault("Start");
    Log("start");
  }

  public void OnEnable() {
    CheckFault("OnEnable");
    Log("enable");
  }

  public void OnDisable() {
    CheckFault("OnDisable");
    Log("disable");
  }

  public void OnDestroy() {
    Log("destroy");
  }

  void OnTimer() {
    timerFires++;
    Log("timer fired " + timerFires);
  }

  IEnumerator Routine() {
    Log("routine begins");
    while (routineSteps < RoutineSteps) {
      yield return null;
      routineSteps++;
      Log("routine step " + routineSteps);
    }
    yield return new WaitForSeconds(TimerDelay);
    Log("routine ends");
  }

  // Named calls, the bridge's Invoke family.

  public string Ping() {
    Log("Ping");
    return "pong";
  }

  public string Describe(object value) {
    string text = value == null ? "null" : value.GetType().FullName;
    Log("Describe " + text);
    return text;
  }

  public int Add(int a, int b) {
    int sum = a + b;
    Log("Add " + a + " " + b + " = " + sum);
    return sum;
  }

  public string Echo(string text) {
    Log("Echo " + text);
    return text;
  }

  public void Accept(object value) {
    Log("Accept " + value);
  }

  public static void Announce() {
    staticCalls++;
    Log("Announce " + staticCalls);
  }

  public int TimerFires() {
    return timerFires;
  }

  public int RoutineStepsDone() {
    return routineSteps;
  }

  public string AttachedName() {
    return attached == null ? null : attached.gameObject.name;
  }

  // A server event as the connection manager raises it: (success, error, error code, room id).
  public void OnServerEvent(bool success, string error, int code, int room) {
    Log("server event " + success + " " + error + " " + code + " " + room);
  }

  // A UI event without arguments, as a button's click reaches the module.
  public void OnClick() {
    Log("click");
  }

  // Makes the next forwarded Start, OnEnable or OnDisable fail two calls deep, so the host's
  // report of a module fault shows an interpreted stack trace.
  public void ArmFault() {
    faultArmed = true;
  }

  public void Fail() {
    Explode("Fail");
  }

  void CheckFault(string message) {
    if (!faultArmed) return;
    faultArmed = false;
    Explode(message);
  }

  static void Explode(string message) {
    throw new System.InvalidOperationException("sample fault in " + message);
  }

  static void Log(string text) {
    Debug.Log(Prefix + text);
  }
}

}
