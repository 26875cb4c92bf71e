<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>AboutDialog</name>
    <message>
        <source>バージョン情報</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>corvella::strings</name>
    <message>
        <source>公開鍵暗号を使用するための鍵ペアを作成しますか</source>
        <translation>Create a GPG Key Pair</translation>
    </message>
    <message>
        <source>GnuPGの公開鍵暗号(*.gpg)</source>
        <translation>gpg encrypt(*.gpg)</translation>
    </message>
    <message>
        <source>GnuPGの公開鍵暗号テキスト形式(*.txt)</source>
        <translation>gpg encrypt ascii armored(*.txt)</translation>
    </message>
    <message>
        <source>GnuPGの対称暗号(*.gpg)</source>
        <translation>gpg encrypt symmetric(*.gpg)</translation>
    </message>
    <message>
        <source>GnuPGの対称暗号テキスト形式(*.txt)</source>
        <translation>gpg encrypt symmetric ascii armored(*.txt)</translation>
    </message>
    <message>
        <source>ZIP - Windowsの圧縮フォルダ形式互換 - (*.zip)</source>
        <translation>zip(*.zip)</translation>
    </message>
    <message>
        <source>自己展開型圧縮暗号ファイル - Linuxのプログラム - (*.run)</source>
        <translation>self extract, a Linux program(*.run)</translation>
    </message>
    <message>
        <source>パスが長すぎるため使えません:
%s</source>
        <translation>The path is too long to be used:
%s</translation>
    </message>
    <message>
        <source>クリップボードを暗号化(&amp;C)</source>
        <translation>Encrypt the &amp;Clipboard</translation>
    </message>
    <message>
        <source>クリップボードを復号(&amp;L)</source>
        <translation>Decrypt the C&amp;lipboard</translation>
    </message>
    <message>
        <source>ファイルに署名(&amp;S)</source>
        <translation>&amp;Sign a File</translation>
    </message>
    <message>
        <source>署名を検証(&amp;V)</source>
        <translation>&amp;Verify a Signature</translation>
    </message>
    <message>
        <source>ASCII形式に変換(&amp;A)</source>
        <translation>ASCII &amp;Armour a File</translation>
    </message>
    <message>
        <source>ASCII形式を解除(&amp;R)</source>
        <translation>&amp;Remove the ASCII Armour of a File</translation>
    </message>
    <message>
        <source>署名ファイル(*.sig)</source>
        <translation>sig(*.sig)</translation>
    </message>
    <message>
        <source>ASCII形式の署名ファイル(*.asc)</source>
        <translation>ascii armored(*.asc)</translation>
    </message>
    <message>
        <source>署名するファイルを選択</source>
        <translation>Select the file to sign</translation>
    </message>
    <message>
        <source>署名ファイルか署名されたファイルを選択</source>
        <translation>Select a signature or a signed file</translation>
    </message>
    <message>
        <source>ASCII形式に変換するファイルを選択</source>
        <translation>Select the file to armour</translation>
    </message>
    <message>
        <source>ASCII形式を解除するファイルを選択</source>
        <translation>Select the armoured file</translation>
    </message>
    <message>
        <source>フォルダを選択(&amp;F)</source>
        <translation>Choose &amp;Folder</translation>
    </message>
    <message>
        <source>Tindrelの部品（Tindrel、bin/7za、bin/gpg）がプログラムフォルダにないため作成できません</source>
        <translation>Tindrel cannot be made: its files (Tindrel, bin/7za, bin/gpg) are not in the program folder</translation>
    </message>
    <message>
        <source>Tindrelの鍵束を置くフォルダを作成できないため作成できません:
%s</source>
        <translation>Tindrel cannot be made: the folder for its keyring cannot be created:
%s</translation>
    </message>
    <message>
        <source>自分の鍵の有効期限は %s です。期限が切れると暗号化と署名に使えなくなります。今すぐ延長しますか？</source>
        <translation>Your key expires on %s. After that it can no longer be used to encrypt or sign. Extend it now?</translation>
    </message>
    <message>
        <source>自分の鍵の有効期限は %s に切れました。延長するまで暗号化と署名に使えません。今すぐ延長しますか？</source>
        <translation>Your key expired on %s. It cannot be used to encrypt or sign until you extend it. Extend it now?</translation>
    </message>
    <message>
        <source>自分の鍵を作成するかインポートすると使えます（ツール→自分の鍵）</source>
        <translation>Available once you have an own key (Tools, My key)</translation>
    </message>
    <message>
        <source>自分の鍵ペアがまだありません。

鍵ペアがなくても、パスフレーズによる暗号化と復号（対称暗号）、ZIP形式での圧縮はできます。

公開鍵で暗号化されたものを受け取ったり、署名したりするには、鍵ペアを作成するか、お持ちの鍵ペアをインポートしてください。鍵ペアはあとからでも「ツール」メニューの「自分の鍵」から作成できます。</source>
        <translation>You have no key pair of your own yet.

Without one you can encrypt and decrypt with a passphrase (symmetric encryption) and make zip archives.

To receive what others encrypt to you, or to sign, create a key pair or import the one you have. You can also create one later from the Tools menu (My key).</translation>
    </message>
    <message>
        <source>鍵ペアを作成(&amp;C)</source>
        <translation>&amp;Create a key pair</translation>
    </message>
    <message>
        <source>鍵ペアをインポート(&amp;I)</source>
        <translation>&amp;Import a key pair</translation>
    </message>
    <message>
        <source>後で(&amp;L)</source>
        <translation>&amp;Later</translation>
    </message>
    <message>
        <source>復号できるのは一度に一つのファイルです。ファイルを一つだけ置いてください。</source>
        <translation>Only one file can be decrypted at a time. Drop one file.</translation>
    </message>
    <message>
        <source>フォルダは復号できません。暗号化されたファイルを一つ置いてください。</source>
        <translation>A folder cannot be decrypted. Drop one encrypted file.</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>圧縮・暗号化(&amp;E)</source>
        <translation>&amp;Encrypt</translation>
    </message>
    <message>
        <source>復号・展開(&amp;X)</source>
        <translation>Decrypt and E&amp;xtract</translation>
    </message>
    <message>
        <source>復号のみ(&amp;D)</source>
        <translation>&amp;Decrypt Only</translation>
    </message>
    <message>
        <source>終了(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>ツール(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>自分の鍵(&amp;M)</source>
        <translation>&amp;My Key</translation>
    </message>
    <message>
        <source>公開鍵(&amp;E)</source>
        <translation>Public K&amp;eys</translation>
    </message>
    <message>
        <source>Tindrel作成</source>
        <translation>Make Tindrel</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>目次(&amp;C)</source>
        <translation>&amp;Contents</translation>
    </message>
    <message>
        <source>バージョン情報(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>暗号化(&amp;E)</source>
        <translation>&amp;Encrypt</translation>
    </message>
    <message>
        <source>鍵情報(&amp;K)</source>
        <translation>&amp;Keys</translation>
    </message>
    <message>
        <source>暗号化</source>
        <translation>Encrypt</translation>
    </message>
    <message>
        <source>暗号化: ここにファイルをドロップするか、Enterキーを押してファイルを選択します</source>
        <translation>Encrypt: drop files here, or press Enter to choose files</translation>
    </message>
    <message>
        <source>復号</source>
        <translation>Decrypt</translation>
    </message>
    <message>
        <source>復号: ここに暗号化されたファイルをドロップするか、Enterキーを押してファイルを選択します</source>
        <translation>Decrypt: drop an encrypted file here, or press Enter to choose it</translation>
    </message>
    <message>
        <source>Corvella ヘルプ</source>
        <translation>Corvella Help</translation>
    </message>
    <message>
        <source>Tindrel ヘルプ</source>
        <translation>Tindrel Help</translation>
    </message>
    <message>
        <source>次のプログラムが見つかりません。インストールするか、設定ファイルのパスを直してください:</source>
        <translation>This program was not found. Install it or correct its path in the settings file:</translation>
    </message>
    <message>
        <source>ヘルプの本文</source>
        <translation>Help page</translation>
    </message>
</context>
</TS>
