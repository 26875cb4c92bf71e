<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>zk::app::start</name>
    <message>
        <source>%1 を起動できません。ロックを置く非公開のフォルダーがありません。XDG_RUNTIME_DIR に自分だけが使えるフォルダー (モード 0700) を指定するか、キャッシュフォルダー (~/.cache) を自分のものにしてから起動し直してください。</source>
        <translation>%1 cannot start: there is no private folder for its lock. Set XDG_RUNTIME_DIR to a folder of your own with mode 0700, or make the cache folder (~/.cache) your own, and start it again.</translation>
    </message>
    <message>
        <source>%1 を起動できません。設定と鍵を置くフォルダー %2 を作れません。そのフォルダーの上のフォルダーを自分が書き込めるようにしてから起動し直してください。</source>
        <translation>%1 cannot start: the folder for its settings and keys, %2, cannot be made. Make the folder above it writable for you and start it again.</translation>
    </message>
</context>
</TS>
