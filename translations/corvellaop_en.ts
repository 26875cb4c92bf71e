<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>OptionDialog</name>
    <message>
        <source>デバッグ用ログを作成</source>
        <translation>Create a debug log</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>zk::op::strings</name>
    <message>
        <source>Corvella オプションエディタ</source>
        <translation>Corvella option editor</translation>
    </message>
    <message>
        <source>デバッグ用ログを作成</source>
        <translation>Create a debug log</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
