#!/usr/bin/env python3
"""Decodes legacy protocol messages with Python's own XML and JSON parsers, as an independent
check of the client's texts.

Usage: golden_decode.py CAPTURE_FILE

CAPTURE_FILE holds messages, each ended by one 0 byte. For each message one line is printed:
  system messages:   sys|ACTION|ROOM|then each element below the body as tag=text, depth first,
                     attributes as tag@name=value; an object body (text) is decoded as object XML
  delimited strings: str|field|field|...
  JSON messages:     json|the object with sorted keys
"""
import json
import sys
import xml.etree.ElementTree as ET


def object_xml(text, prefix=""):
    """Object XML as sorted key=value pairs, nested keys joined by dots."""
    out = []

    def walk(node, path):
        for child in node:
            if child.tag == "obj":
                walk(child, path + child.get("o") + ".")
            elif child.tag == "var":
                out.append("%s%s:%s=%s" % (path, child.get("n"), child.get("t"), child.text or ""))

    walk(ET.fromstring(text), prefix)
    return out


def elements(node, out):
    for child in node:
        for name, value in sorted(child.attrib.items()):
            out.append("%s@%s=%s" % (child.tag, name, value))
        if child.text and child.text.strip():
            out.append("%s=%s" % (child.tag, child.text))
        elements(child, out)


def decode(message):
    if message.startswith("<"):
        root = ET.fromstring(message)
        body = root.find("body")
        fields = ["sys" if root.get("t") == "sys" else root.get("t"), body.get("action"),
                  body.get("r")]
        if len(body) == 0 and body.text and body.text.startswith("<"):
            fields += object_xml(body.text)
        else:
            elements(body, fields)
        return "|".join(fields)
    if message.startswith("{"):
        return "json|" + json.dumps(json.loads(message), sort_keys=True, ensure_ascii=False)
    return "str|" + "|".join(message[1:-1].split(message[0]))


def main():
    data = open(sys.argv[1], "rb").read().decode("utf-8")
    for message in data.split("\0"):
        if message:
            print(decode(message))


if __name__ == "__main__":
    main()
