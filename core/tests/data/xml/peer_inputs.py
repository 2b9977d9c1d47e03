# Writes XML documents shaped unlike our own fixtures into a folder, one file a case, for the
# tests to read with our loader beside xmllint: each encoding a peer may write (UTF-8 with and
# without a byte-order mark, GBK, GB2312, GB18030, Big5, Latin-1, Windows-1252, UTF-16 in both
# byte orders), a document type with an internal subset, CDATA, comments, processing
# instructions, namespaces, numeric and named references, attributes with odd quoting and
# whitespace, and very deep and wide trees.
import os
import sys

out = sys.argv[1]


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def declared(encoding, body):
    return ('<?xml version="1.0" encoding="%s"?>\n' % encoding) + body


def utf8(body):
    """Declared: undeclared bytes are GBK here, the system's code page, not UTF-8."""
    return declared("UTF-8", body).encode("utf-8")


BODY = '<申报 类型="年报" 税号=\'9133\'>中文 &amp; &#x4E2D;&#20013; &lt;tag&gt; 纳税人<项 值="1"/></申报>\n'
GBK_BODY = '<r a="喆镕">喆 镕 炜 珺</r>'

write("utf8-declared.xml", declared("UTF-8", BODY).encode("utf-8"))
write("utf8-lowercase-declared.xml", declared("utf-8", BODY).encode("utf-8"))
write("utf8-bom.xml", b"\xef\xbb\xbf" + BODY.encode("utf-8"))
write("utf8-bom-declared.xml", b"\xef\xbb\xbf" + declared("UTF-8", BODY).encode("utf-8"))
write("gbk-declared.xml", declared("GBK", BODY + "").encode("gbk"))
write("gbk-only-characters.xml", declared("GBK", GBK_BODY).encode("gbk"))
write("gb2312-declared.xml", declared("GB2312", BODY).encode("gb2312"))
write("gb18030-declared.xml", declared("GB18030", '<r a="€">€ 中文 \U0001F600</r>').encode("gb18030"))
write("latin1-declared.xml", declared("ISO-8859-1", '<r a="café">Größe ½</r>').encode("latin-1"))
write("windows1252-declared.xml", declared("windows-1252", "<r a=\"€\">“quoted” – €</r>").encode("cp1252"))
write("big5-declared.xml", declared("Big5", "<r a=\"臺灣\">繁體中文</r>").encode("big5"))
write("utf16le-bom-declared.xml", b"\xff\xfe" + declared("UTF-16", BODY).encode("utf-16-le"))
write("utf16be-bom-declared.xml", b"\xfe\xff" + declared("UTF-16", BODY).encode("utf-16-be"))
write("utf16le-bom.xml", b"\xff\xfe" + BODY.encode("utf-16-le"))
write("utf16le-declared-no-bom.xml", declared("UTF-16LE", BODY).encode("utf-16-le"))
write("utf16be-declared-no-bom.xml", declared("UTF-16BE", BODY).encode("utf-16-be"))
write("single-quoted-declaration.xml",
      "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<r>é</r>".encode("utf-8"))
write("doctype-internal-subset.xml", (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<!DOCTYPE r [\n  <!ELEMENT r ANY>\n  <!ATTLIST r a CDATA #IMPLIED>\n'
    '  <!ENTITY arrow "->" >\n  <!-- a comment > inside -->\n  <?pi a > b?>\n]>\n'
    '<r a="1">text</r>').encode("utf-8"))
write("doctype-system.xml",
      '<?xml version="1.0"?>\n<!DOCTYPE r SYSTEM "r.dtd">\n<r>x</r>'.encode("utf-8"))
write("cdata.xml", utf8('<r><![CDATA[<a href="x">&amp; ] ]]><![CDATA[中]]>文</r>'))
write("comments-and-instructions.xml", (
    '<?xml version="1.0" encoding="UTF-8"?>\n<?xml-stylesheet type="text/xsl" href="s.xsl"?>\n'
    '<!-- 注释 - with dash -->\n<r><!----><?target 数据 ?>a<!-- x -->b<?p?></r>\n<!-- after -->\n'
    '<?tail?>\n').encode("utf-8"))
write("namespaces.xml", utf8(
    '<r xmlns="urn:default" xmlns:t="urn:tax" t:kind="q">'
    '<t:form t:id="1"><item xmlns="">plain</item></t:form></r>'))
write("references.xml", utf8(
    '<r a="&#x1F600;&#9;&#10;&#13;&quot;&apos;&lt;&gt;&amp;" b="&#x4e2d;&#x4E2D;">'
    '&#x1F600; &#65;&#x42;&#x00063; &quot;&apos;&amp;lt;</r>'))
write("attribute-quoting.xml", utf8(
    "<r a='say \"hi\"' b = \"it's\"\n\tc\t=\t'x'  d=\"\" e='&amp;&#39;'\n/>"))
write("whitespace-text.xml", utf8("<r> <a> </a>\n\t<b>\n</b> x </r>"))
write("deep.xml", utf8("<d>" * 250 + "底" + "</d>" * 250))
write("wide.xml", utf8("<r>" + "".join('<c i="%d">%d</c>' % (i, i) for i in range(50000)) + "</r>"))
write("many-attributes.xml", utf8("<r " + " ".join('a%d="%d"' % (i, i) for i in range(5000)) + "/>"))
write("long-text.xml", utf8("<r>" + "税" * 300000 + "</r>"))
write("names.xml", utf8('<_r.a-b x·="1"><Ä.名字 _1="2"/></_r.a-b>'))
