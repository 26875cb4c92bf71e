<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>ArchiveTypeDialog</name>
    <message>
        <source>ファイル形式を選択</source>
        <translation>Select File Type</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CharsetDialog</name>
    <message>
        <source>文字コードを選択</source>
        <translation>Select Character Set</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>EncTypeDialog</name>
    <message>
        <source>暗号化形式の選択</source>
        <translation>Select Encryption Type</translation>
    </message>
    <message>
        <source>公開鍵暗号</source>
        <translation>Public-key encryption</translation>
    </message>
    <message>
        <source>暗号化する相手の鍵 :</source>
        <translation>Recipients&apos; &amp;keys:</translation>
    </message>
    <message>
        <source>鍵の管理</source>
        <translation>Manage Keys</translation>
    </message>
    <message>
        <source>対称暗号</source>
        <translation>Symmetric encryption</translation>
    </message>
    <message>
        <source>パスフレーズ :</source>
        <translation>&amp;Passphrase:</translation>
    </message>
    <message>
        <source>確認 :</source>
        <translation>&amp;Confirm:</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>InputBox</name>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>InputBoxConfirm</name>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>&amp;Confirm</translation>
    </message>
</context>
<context>
    <name>KeyInfoDialog</name>
    <message>
        <source>鍵情報の設定</source>
        <translation>Key Information</translation>
    </message>
    <message>
        <source>名前（5文字以上）:</source>
        <translation>&amp;Name (5 characters or more):</translation>
    </message>
    <message>
        <source>メールアドレス:</source>
        <translation>&amp;Email address:</translation>
    </message>
    <message>
        <source>コメント（任意）:</source>
        <translation>&amp;Comment (optional):</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>KeyManagerDialog</name>
    <message>
        <source>公開鍵の管理</source>
        <translation>Manage Public Keys</translation>
    </message>
    <message>
        <source>インポート</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>エクスポート</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>鍵の復元</source>
        <translation>Restore my key</translation>
    </message>
</context>
<context>
    <name>KeySelectDialog</name>
    <message>
        <source>鍵の選択</source>
        <translation>Select Keys</translation>
    </message>
    <message>
        <source>鍵の管理</source>
        <translation>Manage Keys</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>OwnKeyDialog</name>
    <message>
        <source>自分の鍵情報</source>
        <translation>My Key</translation>
    </message>
    <message>
        <source>ユーザーID : </source>
        <translation>&amp;User ID: </translation>
    </message>
    <message>
        <source>鍵指紋 : </source>
        <translation>&amp;Fingerprint: </translation>
    </message>
    <message>
        <source>有効期限 : </source>
        <translation>&amp;Expires: </translation>
    </message>
    <message>
        <source>期限の延長</source>
        <translation>Extend</translation>
    </message>
    <message>
        <source>失効証明書 : </source>
        <translation>&amp;Revocation certificate: </translation>
    </message>
    <message>
        <source>失効の理由 : </source>
        <translation>Rea&amp;son to revoke: </translation>
    </message>
    <message>
        <source>鍵の失効</source>
        <translation>Revoke my key</translation>
    </message>
    <message>
        <source>ユーザーIDの変更</source>
        <translation>Change User ID</translation>
    </message>
    <message>
        <source>パスフレーズの変更</source>
        <translation>Change Passphrase</translation>
    </message>
    <message>
        <source>エクスポート</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>鍵のバックアップ</source>
        <translation>Back up my key</translation>
    </message>
</context>
<context>
    <name>zk::strings</name>
    <message>
        <source>名前の形式が不正です</source>
        <translation>Invalid User Name</translation>
    </message>
    <message>
        <source>メールアドレスの形式が不正です</source>
        <translation>Invalid User Email Address Format</translation>
    </message>
    <message>
        <source>コメントの形式が不正です</source>
        <translation>Invalid User Comment</translation>
    </message>
    <message>
        <source>鍵が選択されていません</source>
        <translation>No Key Selected</translation>
    </message>
    <message>
        <source>一度にエクスポートできる鍵は一つだけです</source>
        <translation>Please select one key to export</translation>
    </message>
    <message>
        <source>文字数が少なすぎます</source>
        <translation>Input too short</translation>
    </message>
    <message>
        <source>確認用の文字列が一致しません</source>
        <translation>Input Mismatch</translation>
    </message>
    <message>
        <source>秘密鍵を使うためのパスフレーズを入力してください</source>
        <translation>Input Passphrase for Using Secret Key</translation>
    </message>
    <message>
        <source>既存のファイルを上書きします</source>
        <translation>Overwrite Files</translation>
    </message>
    <message>
        <source>一度に削除できる鍵は一つだけです</source>
        <translation>Please select one key to delete</translation>
    </message>
    <message>
        <source>鍵が選択されていません
中止しますか</source>
        <translation>No Recipients Selected.
Abort?</translation>
    </message>
    <message>
        <source>パスフレーズに問題があります</source>
        <translation>Incorrect passphrase.</translation>
    </message>
    <message>
        <source>暗号化対象のフォルダ内に、暗号化後のファイルを作ることはできません</source>
        <translation>The encrypted file cannot be made inside a folder that is being encrypted.</translation>
    </message>
    <message>
        <source>秘密鍵を保護するためのパスフレーズを変更します</source>
        <translation>Input New Passphrase</translation>
    </message>
    <message>
        <source>暗号化のためのパスフレーズを入力してください</source>
        <translation>Input passphrase for symmetric encryption</translation>
    </message>
    <message>
        <source>復号のためのパスフレーズを入力してください</source>
        <translation>Input passphrase for decryption</translation>
    </message>
    <message>
        <source>署名が確認できませんでした。
</source>
        <translation>Signatures Not Verified. 

</translation>
    </message>
    <message>
        <source>以下の署名が確認できました。
</source>
        <translation>Signatures Verified. 

</translation>
    </message>
    <message>
        <source>削除する鍵を一つ選択してください</source>
        <translation>Please select a key to delete</translation>
    </message>
    <message>
        <source>ファイル圧縮を解除した後、untarで展開しますか？</source>
        <translation>Unpack the extracted file with tar instead of saving it as one file?</translation>
    </message>
    <message>
        <source>元のファイルは上書きできません</source>
        <translation>Cannot overwrite source file.</translation>
    </message>
    <message>
        <source>続行しますか ?</source>
        <translation>Continue ?</translation>
    </message>
    <message>
        <source>文字数が多すぎます</source>
        <translation>Input too long</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>%s は既に存在します。
上書きしますか?</source>
        <translation>%s already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>ファイル名が長すぎます</source>
        <translation>The file name is too long.</translation>
    </message>
    <message>
        <source>このファイル名は使用できません</source>
        <translation>The file name is not valid.</translation>
    </message>
    <message>
        <source>%s
ファイルが見つかりません。
ファイル名を確認してから再実行してください。</source>
        <translation>%s
File not found.
Check the file name and try again.</translation>
    </message>
    <message>
        <source>パスフレーズは変更されませんでした</source>
        <translation>The passphrase was not changed.</translation>
    </message>
    <message>
        <source>パスフレーズは変更されませんでした。秘密鍵はパスフレーズで保護されていません</source>
        <translation>The passphrase was not changed: the secret key is not protected by a passphrase.</translation>
    </message>
    <message>
        <source>パスフレーズの変更が終わりませんでした。秘密鍵は古いパスフレーズと新しいパスフレーズのどちらで保護されているか分かりません。パスフレーズはもう一度尋ねられます</source>
        <translation>The passphrase change did not finish: the secret keys may now be protected by the old or the new passphrase. It will be asked for again.</translation>
    </message>
    <message>
        <source>暗号化の相手の公開鍵がありません。中止します</source>
        <translation>No Recipients Selected.
Aborting</translation>
    </message>
    <message>
        <source>暗号化されたデータではありません</source>
        <translation>The data is not encrypted.</translation>
    </message>
    <message>
        <source>文字コードを変換できませんでした</source>
        <translation>The text could not be converted to the chosen character set.</translation>
    </message>
    <message>
        <source>クリップボードに文字列がありません</source>
        <translation>The clipboard holds no text.</translation>
    </message>
    <message>
        <source>%p% (残り約 %1)</source>
        <translation>%p% (about %1 left)</translation>
    </message>
    <message>
        <source>圧縮します: 見本 %1 KB が %2% 小さくなります</source>
        <translation>Compressing: a sample of %1 KB shrinks by %2%</translation>
    </message>
    <message>
        <source>圧縮しません: 見本 %1 KB が %2% しか小さくなりません</source>
        <translation>Not compressing: a sample of %1 KB shrinks by only %2%</translation>
    </message>
    <message>
        <source>圧縮します (設定による)</source>
        <translation>Compressing, as set</translation>
    </message>
    <message>
        <source>圧縮しません (設定による)</source>
        <translation>Not compressing, as set</translation>
    </message>
    <message>
        <source>復号したデータを書き込めませんでした。ディスクの空き容量を増やしてから、もう一度お試しください</source>
        <translation>The decrypted data could not be written: there is not enough room on the disk. Free some space and try again.</translation>
    </message>
    <message>
        <source>署名されたファイルを選択してください</source>
        <translation>Select the signed file</translation>
    </message>
    <message>
        <source>署名は正しく検証されました。署名されたデータの中身を保存しますか</source>
        <translation>The signature was verified. Save the signed content?</translation>
    </message>
    <message>
        <source>署名されたデータの中身を保存しました</source>
        <translation>The signed content was saved.</translation>
    </message>
    <message>
        <source>署名されたデータの中身を取り出せませんでした。何も保存していません</source>
        <translation>The signed content could not be taken out. Nothing was saved.</translation>
    </message>
    <message>
        <source>このファイルは、お持ちでない鍵あてに暗号化されています。送り手に、あなたの鍵あてに暗号化し直してもらってください。あて先:</source>
        <translation>This file is encrypted for keys you do not have. Ask the sender to encrypt it for your key. It is for:</translation>
    </message>
    <message>
        <source>(鍵束にない鍵)</source>
        <translation>(a key not in your keyring)</translation>
    </message>
    <message>
        <source>このファイルは OpenPGP のデータではありません。暗号化されたファイル (.gpg, .asc) を選んでください。</source>
        <translation>This file is not OpenPGP data. Choose an encrypted file (.gpg or .asc).</translation>
    </message>
    <message>
        <source>データが壊れているか、暗号化の後に変更されています。送り手にもう一度送ってもらってください。</source>
        <translation>The data is damaged or was changed after it was encrypted. Ask the sender to send it again.</translation>
    </message>
    <message>
        <source>データに改ざん検出がないため、復号しませんでした。送り手に新しいプログラムで暗号化し直してもらってください。</source>
        <translation>The data carries no integrity protection, so it was not decrypted. Ask the sender to encrypt it again with a current program.</translation>
    </message>
    <message>
        <source>パスフレーズが違います。</source>
        <translation>The passphrase is wrong.</translation>
    </message>
    <message>
        <source>次の鍵は暗号化に使えません (%s):</source>
        <translation>This key cannot be used for encryption (%s):</translation>
    </message>
    <message>
        <source>暗号化用の副鍵がありません</source>
        <translation>it has no encryption subkey</translation>
    </message>
    <message>
        <source>鍵束にありません</source>
        <translation>it is not in the keyring</translation>
    </message>
    <message>
        <source>信用されていません</source>
        <translation>it is not trusted</translation>
    </message>
    <message>
        <source>gpg が使用を拒否しました</source>
        <translation>gpg refused it</translation>
    </message>
    <message>
        <source>ディスクの空きが足りません。空きを作るか、別の場所を選んでください。</source>
        <translation>The disk is full. Make room on it or choose another place.</translation>
    </message>
    <message>
        <source>このファイルかフォルダを使う権限がありません。別の場所を選ぶか、権限を変えてください。</source>
        <translation>You have no permission to use this file or folder. Choose another place or change its permissions.</translation>
    </message>
    <message>
        <source>次の場所を使う権限がありません。別の場所を選ぶか、権限を変えてください:</source>
        <translation>You have no permission to use this place. Choose another one or change its permissions:</translation>
    </message>
    <message>
        <source>ファイルかプログラムが見つかりません。</source>
        <translation>A file or program was not found.</translation>
    </message>
    <message>
        <source>次のファイルかフォルダが見つかりません:</source>
        <translation>This file or folder was not found:</translation>
    </message>
    <message>
        <source>次のプログラムを起動できませんでした。インストールされているか、設定のパスを確かめてください:</source>
        <translation>This program could not be started. Check that it is installed and the path in the settings:</translation>
    </message>
    <message>
        <source>フォルダは復号できません。暗号化されたファイルを一つ選んでください:</source>
        <translation>A folder cannot be decrypted. Choose one encrypted file instead of:</translation>
    </message>
    <message>
        <source>次の場所はフォルダではありません。フォルダを選んでください:</source>
        <translation>This is not a folder. Choose a folder:</translation>
    </message>
    <message>
        <source>予期しない理由で処理が止まりました。詳細に記録があります。</source>
        <translation>This step stopped for an unexpected reason. The details tell where.</translation>
    </message>
    <message>
        <source>復号できるのは一度に一つのファイルです。ファイルを一つだけ置いてください。</source>
        <translation>Only one file can be decrypted at a time. Drop one file.</translation>
    </message>
    <message>
        <source>使う秘密鍵:</source>
        <translation>The secret key:</translation>
    </message>
    <message>
        <source>(このファイルのパスフレーズ)</source>
        <translation>(the passphrase of this file)</translation>
    </message>
    <message>
        <source>パスフレーズが違います。%d 回目 / 全 %d 回</source>
        <translation>Wrong passphrase, attempt %d of %d.</translation>
    </message>
    <message>
        <source>このデータには署名がありません。</source>
        <translation>This data is not signed.</translation>
    </message>
    <message>
        <source>正しい署名:</source>
        <translation>Good signature by:</translation>
    </message>
    <message>
        <source>鍵束にない鍵による署名 (確認できません):</source>
        <translation>Signed by a key not in your keyring (cannot be checked):</translation>
    </message>
    <message>
        <source>不正な署名: 署名の後にデータが変更されています:</source>
        <translation>BAD signature: the data was changed after it was signed:</translation>
    </message>
    <message>
        <source>有効期限切れの鍵による署名:</source>
        <translation>Signature by an expired key:</translation>
    </message>
    <message>
        <source>失効した鍵による署名:</source>
        <translation>Signature by a revoked key:</translation>
    </message>
    <message>
        <source>有効期限切れの署名:</source>
        <translation>Expired signature by:</translation>
    </message>
    <message>
        <source>警告: このデータは信用できません。</source>
        <translation>Warning: do not trust this data.</translation>
    </message>
    <message>
        <source>指紋</source>
        <translation>fingerprint</translation>
    </message>
    <message>
        <source>究極的に信用</source>
        <translation>ultimate validity</translation>
    </message>
    <message>
        <source>完全に有効</source>
        <translation>full validity</translation>
    </message>
    <message>
        <source>ある程度有効</source>
        <translation>marginal validity</translation>
    </message>
    <message>
        <source>有効性不明</source>
        <translation>unknown validity</translation>
    </message>
    <message>
        <source>無効</source>
        <translation>not valid</translation>
    </message>
    <message>
        <source>鍵 ID</source>
        <translation>key ID</translation>
    </message>
    <message>
        <source>新しい秘密鍵を保護するためのパスフレーズを入力してください（8文字以上）</source>
        <translation>Enter the passphrase that will protect the new secret key (8 characters or more)</translation>
    </message>
    <message>
        <source>鍵ペアを作成しました。
失効証明書は次の場所に保存されました:
%s
鍵をなくしたときや盗まれたときに鍵を無効にするためのものです。安全な場所に控えを保管してください</source>
        <translation>The key pair has been created.
Its revocation certificate was saved in:
%s
It revokes the key if the key is lost or stolen: keep a copy in a safe place.</translation>
    </message>
    <message>
        <source>次の公開鍵を削除しますか?

%s</source>
        <translation>Delete this public key?

%s</translation>
    </message>
    <message>
        <source>この鍵には秘密鍵があります。削除すると秘密鍵も一緒に消え、この鍵あてに暗号化されたものは二度と復号できなくなるため、ここでは削除しません。

%s</source>
        <translation>This key has a secret key. Deleting it would delete the secret key too, and nothing encrypted to it could ever be decrypted again, so it is not deleted here.

%s</translation>
    </message>
    <message>
        <source>これは自分の鍵です。削除すると秘密鍵も一緒に消え、自分あてに暗号化されたものは二度と復号できず、署名もできなくなるため、ここでは削除しません。

%s</source>
        <translation>This is your own key. Deleting it would delete its secret key too: nothing encrypted to you could ever be decrypted again and you could no longer sign, so it is not deleted here.

%s</translation>
    </message>
    <message>
        <source>自分の鍵（*印）は常に宛先に加わるので、暗号化したものは自分でも復号できます。複数の鍵を選ぶにはCtrlキーを押しながらクリックします（Shiftキーで範囲）</source>
        <translation>Your own key (marked *) is always added, so you can decrypt what you encrypt. To choose several keys, hold Ctrl while clicking (Shift for a range).</translation>
    </message>
    <message>
        <source>複数の鍵を選ぶにはCtrlキーを押しながらクリックします（Shiftキーで範囲）</source>
        <translation>To choose several keys, hold Ctrl while clicking (Shift for a range).</translation>
    </message>
    <message>
        <source>処理の経過</source>
        <translation>Progress log</translation>
    </message>
    <message>
        <source>進行状況</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>使用可</source>
        <translation>usable</translation>
    </message>
    <message>
        <source>暗号化用の鍵なし</source>
        <translation>no encryption key</translation>
    </message>
    <message>
        <source>次の鍵は暗号化に使えないため、何も暗号化していません。別の宛先を選ぶか、鍵の持ち主に新しい鍵を頼んでください:
%s</source>
        <translation>Nothing was encrypted: this key cannot be used for encryption. Choose another recipient, or ask its owner for a new key:
%s</translation>
    </message>
    <message>
        <source>有効期限 : </source>
        <translation>&amp;Expires: </translation>
    </message>
    <message>
        <source>無期限</source>
        <translation>never</translation>
    </message>
    <message>
        <source>%s (期限切れ)</source>
        <translation>%s (expired)</translation>
    </message>
    <message>
        <source>期限の延長</source>
        <translation>Extend</translation>
    </message>
    <message>
        <source> 年</source>
        <translation> years</translation>
    </message>
    <message>
        <source>鍵の有効期限を %s まで延長しました。相手にも新しい期限が伝わるよう、公開鍵をエクスポートして渡してください。</source>
        <translation>Your key now expires on %s. Export your public key and give it to your correspondents so that they see it too.</translation>
    </message>
    <message>
        <source>有効期限を延長できませんでした。パスフレーズを確かめて、もう一度試してください。</source>
        <translation>The expiry was not extended. Check the passphrase and try again.</translation>
    </message>
    <message>
        <source>この gpg (1.4) では有効期限をここで延長できません。gpg 2 を使うか、gpg --edit-key の expire で延長してください。</source>
        <translation>This gpg (1.4) cannot extend the expiry here. Use gpg 2, or extend it with the expire command of gpg --edit-key.</translation>
    </message>
    <message>
        <source>鍵のバックアップ</source>
        <translation>Back up my key</translation>
    </message>
    <message>
        <source>秘密鍵のバックアップ(*.asc)</source>
        <translation>Secret key backup(*.asc)</translation>
    </message>
    <message>
        <source>秘密鍵のバックアップを書きました。パスフレーズで保護された秘密鍵の写しで、これがあれば別のコンピューターでも鍵を使えます。他人に渡さず、安全な場所に保管してください:
%s</source>
        <translation>Your secret key was backed up. The file is a copy of your secret key, protected by its passphrase; with it your key can be used on another computer. Keep it safe and give it to no one:
%s</translation>
    </message>
    <message>
        <source>バックアップを書けませんでした。何も書いていません。パスフレーズと保存先を確かめてください。</source>
        <translation>The backup was not written; nothing was saved. Check the passphrase and the place chosen.</translation>
    </message>
    <message>
        <source>失効証明書 : </source>
        <translation>&amp;Revocation certificate: </translation>
    </message>
    <message>
        <source>(この gpg のフォルダにはありません)</source>
        <translation>(none in this gpg folder)</translation>
    </message>
    <message>
        <source>鍵の復元</source>
        <translation>Restore my key</translation>
    </message>
    <message>
        <source>バックアップから自分の鍵を復元しました。パスフレーズで開けることを確かめました。</source>
        <translation>Your key was restored from the backup and its passphrase opens it.</translation>
    </message>
    <message>
        <source>このファイルには秘密鍵がありません。鍵のバックアップのファイルを選んでください。</source>
        <translation>This file holds no secret key. Choose the backup file of your key.</translation>
    </message>
    <message>
        <source>失効の理由 : </source>
        <translation>Rea&amp;son to revoke: </translation>
    </message>
    <message>
        <source>鍵の失効</source>
        <translation>Revoke my key</translation>
    </message>
    <message>
        <source>理由なし</source>
        <translation>No reason given</translation>
    </message>
    <message>
        <source>鍵が漏洩した</source>
        <translation>The key was compromised</translation>
    </message>
    <message>
        <source>別の鍵に置き換えた</source>
        <translation>The key was superseded</translation>
    </message>
    <message>
        <source>もう使わない</source>
        <translation>The key is no longer used</translation>
    </message>
    <message>
        <source>次の鍵を失効させます。取り消すことはできず、この鍵への暗号化も、この鍵での署名もできなくなります:
%s
失効させますか?</source>
        <translation>This key will be revoked. This cannot be undone: nothing can be encrypted to it or signed with it afterwards:
%s
Revoke it?</translation>
    </message>
    <message>
        <source>鍵を失効させました。相手に失効を知らせるため、失効した公開鍵をエクスポートして渡してください。今エクスポートしますか?</source>
        <translation>Your key was revoked. Give the revoked public key to your correspondents so that they know. Export it now?</translation>
    </message>
    <message>
        <source>鍵を失効させられませんでした。何も変わっていません。パスフレーズを確かめてください。</source>
        <translation>The key was not revoked; nothing changed. Check the passphrase.</translation>
    </message>
    <message>
        <source>有効期限切れ</source>
        <comment>reason</comment>
        <translation>it has expired</translation>
    </message>
    <message>
        <source>失効済み</source>
        <comment>reason</comment>
        <translation>it has been revoked</translation>
    </message>
    <message>
        <source>使用停止中</source>
        <comment>reason</comment>
        <translation>it is disabled</translation>
    </message>
    <message>
        <source>失効済み</source>
        <comment>key use</comment>
        <translation>revoked</translation>
    </message>
    <message>
        <source>有効期限切れ</source>
        <comment>key use</comment>
        <translation>expired</translation>
    </message>
    <message>
        <source>使用停止中</source>
        <comment>key use</comment>
        <translation>disabled</translation>
    </message>
    <message>
        <source>%s（自分の鍵）</source>
        <translation>%s (your own key)</translation>
    </message>
    <message>
        <source>自分の鍵 %s</source>
        <translation>Your own key %s</translation>
    </message>
    <message>
        <source>*印は自分の鍵です</source>
        <translation>The * marks your own key</translation>
    </message>
    <message>
        <source>鍵の一覧</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>延長する年数</source>
        <translation>Years to extend</translation>
    </message>
    <message>
        <source>暗号化する文</source>
        <translation>Text to encrypt</translation>
    </message>
    <message>
        <source>復号した文</source>
        <translation>Decrypted text</translation>
    </message>
</context>
</TS>
