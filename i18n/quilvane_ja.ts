<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Quilvane</name>
    <message>
        <source>Live run stopped: three frames in a row ended without a full block.</source>
        <translation>ライブ測定を停止しました: 3 フレーム続けてブロックを最後まで受信できませんでした。</translation>
    </message>
    <message>
        <source>Live run stopped: the line to the board was lost.</source>
        <translation>ライブ測定を停止しました: ボードとの接続が切れました。</translation>
    </message>
    <message>
        <source>実部</source>
        <translation>実部</translation>
    </message>
    <message>
        <source>虚部</source>
        <translation>虚部</translation>
    </message>
    <message>
        <source>ターゲットが接続されていません。 <byte value="xd"/>
</source>
        <translation>ターゲットが接続されていません。 <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットとの接続が切れました。 <byte value="xd"/>
</source>
        <translation>ターゲットとの接続が切れました。 <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットから応答がありませんでした。 <byte value="xd"/>
</source>
        <translation>ターゲットから応答がありませんでした。 <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットからの応答が時間内に終わりませんでした。 <byte value="xd"/>
</source>
        <translation>ターゲットからの応答が時間内に終わりませんでした。 <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットからの応答が途中で止まりました。 <byte value="xd"/>
</source>
        <translation>ターゲットからの応答が途中で止まりました。 <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>バージョン情報 Quilvane(&amp;A)...</source>
        <translation>バージョン情報 Quilvane(&amp;A)...</translation>
    </message>
    <message>
        <source>バージョン情報 Quilvane</source>
        <translation>バージョン情報 Quilvane</translation>
    </message>
    <message>
        <source>ターゲットが見つかりません。 <byte value="xd"/>
以下を試してください。 <byte value="xd"/>
<byte value="xd"/>
(1)USBの接続を確認する。  <byte value="xd"/>
(2)ﾃﾞﾊﾞｲｽﾄﾞﾗｲﾊﾞがｲﾝｽﾄｰﾙされているか確認。 <byte value="xd"/>
(3)ﾀｰｹﾞｯﾄにTarnwellﾌﾟﾛｼﾞｪｸﾄが書き込まれているか確認。 <byte value="xd"/>
</source>
        <translation>ターゲットが見つかりません。 <byte value="xd"/>
以下を試してください。 <byte value="xd"/>
<byte value="xd"/>
(1)USBの接続を確認する。  <byte value="xd"/>
(2)ﾃﾞﾊﾞｲｽﾄﾞﾗｲﾊﾞがｲﾝｽﾄｰﾙされているか確認。 <byte value="xd"/>
(3)ﾀｰｹﾞｯﾄにTarnwellﾌﾟﾛｼﾞｪｸﾄが書き込まれているか確認。 <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 not fetched</source>
        <translation>%1 未取得</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 %2 取得</translation>
    </message>
    <message>
        <source>%1 at %2, %3 of %4 bins</source>
        <translation>%1 %2 取得、%4 ビン中 %3 ビン</translation>
    </message>
    <message>
        <source>Mismatch marks</source>
        <translation>不一致マーク</translation>
    </message>
    <message>
        <source>All 1024 bins</source>
        <translation>全 1024 ビン</translation>
    </message>
    <message>
        <source>Full view</source>
        <translation>全体表示</translation>
    </message>
    <message>
        <source>Home or a double click</source>
        <translation>Home キーまたはダブルクリック</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Chart as PNG...</source>
        <translation>グラフを PNG で...</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG 画像 (*.png)</translation>
    </message>
    <message>
        <source>Chart as SVG...</source>
        <translation>グラフを SVG で...</translation>
    </message>
    <message>
        <source>SVG images (*.svg)</source>
        <translation>SVG 画像 (*.svg)</translation>
    </message>
    <message>
        <source>Spectrum as CSV...</source>
        <translation>スペクトルを CSV で...</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV ファイル (*.csv)</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>The values as tab-separated text</source>
        <translation>値をタブ区切りのテキストで</translation>
    </message>
    <message>
        <source>Cursor</source>
        <translation>カーソル</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>A live spectrum of the A/D input (F5)</source>
        <translation>A/D 入力のライブスペクトル (F5)</translation>
    </message>
    <message>
        <source>No average</source>
        <translation>平均なし</translation>
    </message>
    <message>
        <source>Linear average</source>
        <translation>線形平均</translation>
    </message>
    <message>
        <source>Exponential average</source>
        <translation>指数平均</translation>
    </message>
    <message>
        <source>Average of the magnitude, by power</source>
        <translation>振幅の平均 (電力で)</translation>
    </message>
    <message>
        <source> frames</source>
        <translation> フレーム</translation>
    </message>
    <message>
        <source>Max hold</source>
        <translation>最大値ホールド</translation>
    </message>
    <message>
        <source>Min hold</source>
        <translation>最小値ホールド</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>リセット</translation>
    </message>
    <message>
        <source>Clears the average and the holds</source>
        <translation>平均とホールドを消去します</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Largest peaks of the magnitude (bins 1-511):</source>
        <translation>振幅の上位ピーク (ビン 1-511):</translation>
    </message>
    <message>
        <source>Peaks</source>
        <translation>ピーク</translation>
    </message>
    <message>
        <source>Mismatches (%1)</source>
        <translation>不一致 (%1)</translation>
    </message>
    <message>
        <source>No spectrum fetched yet.</source>
        <translation>まだスペクトルを取得していません。</translation>
    </message>
    <message>
        <source>Real</source>
        <translation>実部</translation>
    </message>
    <message>
        <source>Imag</source>
        <translation>虚部</translation>
    </message>
    <message>
        <source>Bin</source>
        <translation>ビン</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>周波数</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation>周波数 (Hz)</translation>
    </message>
    <message>
        <source>Interpolated (Hz)</source>
        <translation>補間 (Hz)</translation>
    </message>
    <message>
        <source>Level (counts)</source>
        <translation>レベル (カウント)</translation>
    </message>
    <message>
        <source>Level (dBFS)</source>
        <translation>レベル (dBFS)</translation>
    </message>
    <message>
        <source>Part</source>
        <translation>成分</translation>
    </message>
    <message>
        <source>Expected</source>
        <translation>期待値</translation>
    </message>
    <message>
        <source>Fetched</source>
        <translation>取得値</translation>
    </message>
    <message>
        <source>Difference</source>
        <translation>差</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>欠落</translation>
    </message>
    <message>
        <source>imag</source>
        <translation>虚部</translation>
    </message>
    <message>
        <source>real</source>
        <translation>実部</translation>
    </message>
    <message>
        <source>Magnitude</source>
        <translation>振幅</translation>
    </message>
    <message>
        <source>Expected real</source>
        <translation>実部の期待値</translation>
    </message>
    <message>
        <source>Expected imag</source>
        <translation>虚部の期待値</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>Frequency (kHz)</source>
        <translation>周波数 (kHz)</translation>
    </message>
    <message>
        <source>Mismatch</source>
        <translation>不一致</translation>
    </message>
    <message>
        <source>Counts</source>
        <translation>カウント</translation>
    </message>
    <message>
        <source>Connect to</source>
        <translation>接続先</translation>
    </message>
    <message>
        <source>Serial ports (the one chosen is probed and used if it is the board):</source>
        <translation>シリアルポート (選んだポートを調べ、ボードならそれを使います):</translation>
    </message>
    <message>
        <source>No serial ports.</source>
        <translation>シリアルポートがありません。</translation>
    </message>
    <message>
        <source>Fetch wait</source>
        <translation>受信の待ち時間</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Run / Stop</source>
        <translation>開始 / 停止</translation>
    </message>
    <message>
        <source>Analysis panel</source>
        <translation>解析パネル</translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation>再検索</translation>
    </message>
    <message>
        <source>Connect to...</source>
        <translation>接続先...</translation>
    </message>
    <message>
        <source>Fetch wait...</source>
        <translation>受信の待ち時間...</translation>
    </message>
    <message>
        <source>Self-test...</source>
        <translation>セルフテスト...</translation>
    </message>
    <message>
        <source>閉じる(&amp;C)</source>
        <translation>閉じる(&amp;C)</translation>
    </message>
    <message>
        <source>No board</source>
        <translation>ボードなし</translation>
    </message>
    <message>
        <source>Board: %1</source>
        <translation>ボード: %1</translation>
    </message>
    <message>
        <source>Waiting for the board</source>
        <translation>ボードを待っています</translation>
    </message>
    <message>
        <source>; waiting for the board</source>
        <translation>; ボードを待っています</translation>
    </message>
    <message>
        <source>Self-test</source>
        <translation>セルフテスト</translation>
    </message>
    <message>
        <source>Vectors:</source>
        <translation>ベクトル:</translation>
    </message>
    <message>
        <source>Tolerance:</source>
        <translation>許容誤差:</translation>
    </message>
    <message>
        <source>bit-exact</source>
        <translation>ビット完全一致</translation>
    </message>
    <message>
        <source>Vector</source>
        <translation>ベクトル</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>判定</translation>
    </message>
    <message>
        <source>Mismatches</source>
        <translation>不一致</translation>
    </message>
    <message>
        <source>Largest error</source>
        <translation>最大誤差</translation>
    </message>
    <message>
        <source>SNR</source>
        <translation>SNR</translation>
    </message>
    <message>
        <source>Choose the vectors and press Start.</source>
        <translation>ベクトルを選んで「開始」を押してください。</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Vector %1 of %2 (%3): sample line %4 of 1024, about %5 min %6 s left</source>
        <translation>ベクトル %1 / %2 (%3): サンプル行 %4 / 1024、残り約 %5 分 %6 秒</translation>
    </message>
    <message>
        <source>incomplete</source>
        <translation>不完全</translation>
    </message>
    <message>
        <source>within tolerance</source>
        <translation>許容誤差内</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>不合格</translation>
    </message>
    <message>
        <source>%1 of %2 vectors passed in %3 s</source>
        <translation>%2 ベクトル中 %1 が合格 (%3 秒)</translation>
    </message>
    <message>
        <source>Board lost: %1</source>
        <translation>ボードを見失いました: %1</translation>
    </message>
    <message>
        <source>%1: no board answered</source>
        <translation>%1: ボードが応答しません</translation>
    </message>
    <message>
        <source>Test Input cancelled: %1 of %2 samples sent</source>
        <translation>Test Input を中止しました: %2 サンプル中 %1 を送信済み</translation>
    </message>
    <message>
        <source>%1 cancelled</source>
        <translation>%1 を中止しました</translation>
    </message>
    <message>
        <source>スペクトル(%1)を最後まで受信できませんでした。 <byte value="xd"/>
</source>
        <translation>スペクトル(%1)を最後まで受信できませんでした。 <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>受信: %1 / %2 バイト <byte value="xd"/>
</source>
        <translation>受信: %1 / %2 バイト <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1が見つかりません。</source>
        <translation>%1が見つかりません。</translation>
    </message>
    <message>
        <source>The settings file %1 could not be read; it was set aside as %2 and the defaults are used.</source>
        <translation>設定ファイル %1 を読み込めませんでした。%2 として退避し、既定値を使います。</translation>
    </message>
    <message>
        <source>Data folder...</source>
        <translation>データフォルダ...</translation>
    </message>
    <message>
        <source>Uploading: %1 of %2 samples, %3 s left</source>
        <translation>アップロード中: %2 サンプル中 %1、残り %3 秒</translation>
    </message>
    <message>
        <source>%1 not found in %2 (choose the data folder with File &gt; Data folder or --data)</source>
        <translation>%2 に %1 が見つかりません (データフォルダは「ファイル」&gt;「データフォルダ...」か --data で選べます)</translation>
    </message>
    <message>
        <source>Reset settings</source>
        <translation>設定をリセット</translation>
    </message>
    <message>
        <source>The folder of FixedIn.txt, ram_0_real.txt and ram_0_imag.txt</source>
        <translation>FixedIn.txt、ram_0_real.txt、ram_0_imag.txt のフォルダ</translation>
    </message>
    <message>
        <source>Settings reset to the defaults</source>
        <translation>設定を既定値に戻しました</translation>
    </message>
    <message>
        <source>usage: quilvane [--port PATH]... [--simulate [N]] [--data DIR] [--classic]
  --port PATH   probe only this serial device (repeatable, in the order given)
  --simulate [N]  use N built-in simulated boards (1)
  --data DIR    the folder of FixedIn.txt, ram_0_real.txt, ram_0_imag.txt
  --classic     start with the analysis panel hidden (this time only)
  -h, --help    this text; --version  the version and the board id it looks for
</source>
        <translation>使用法: quilvane [--port PATH]... [--simulate [N]] [--data DIR] [--classic]
  --port PATH   このシリアルデバイスだけを調べる (繰り返し可、指定した順に)
  --simulate [N]  内蔵のシミュレーションのボードを N 台使う (既定: 1)
  --data DIR    FixedIn.txt、ram_0_real.txt、ram_0_imag.txt のフォルダ
  --classic     解析パネルを隠して起動する (今回のみ)
  -h, --help    この説明。--version  バージョンと、探すボードの ID
</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 には値が必要です</translation>
    </message>
    <message>
        <source>--peaks needs a whole number of 1 or more</source>
        <translation>--peaks には 1 以上の整数が必要です</translation>
    </message>
    <message>
        <source>--average needs N (2-256) or exp:ALPHA (0-1]</source>
        <translation>--average には N (2-256) または exp:ALPHA (0-1] が必要です</translation>
    </message>
    <message>
        <source>--hold needs max or min</source>
        <translation>--hold には max または min が必要です</translation>
    </message>
    <message>
        <source>--vectors: %1</source>
        <translation>--vectors: %1</translation>
    </message>
    <message>
        <source>--vectors needs at least one name</source>
        <translation>--vectors には少なくとも 1 つの名前が必要です</translation>
    </message>
    <message>
        <source>--repeat needs a whole number of 1 or more</source>
        <translation>--repeat には 1 以上の整数が必要です</translation>
    </message>
    <message>
        <source>--wait-board needs a number of seconds</source>
        <translation>--wait-board には秒数が必要です</translation>
    </message>
    <message>
        <source>%1 needs a number of milliseconds</source>
        <translation>%1 にはミリ秒数が必要です</translation>
    </message>
    <message>
        <source>run needs a number of frames, 0 for no limit</source>
        <translation>run にはフレーム数が必要です (0 で無制限)</translation>
    </message>
    <message>
        <source>--png: %1 names no image format that can be written (.png, .bmp, .jpg)</source>
        <translation>--png: %1 は書き込める画像形式ではありません (.png, .bmp, .jpg)</translation>
    </message>
    <message>
        <source>--simulate needs 1 or more boards</source>
        <translation>--simulate には 1 以上のボード数が必要です</translation>
    </message>
    <message>
        <source>--write-vector needs a vector name and a folder</source>
        <translation>--write-vector にはベクトル名とフォルダが必要です</translation>
    </message>
    <message>
        <source>--write-vector: %1</source>
        <translation>--write-vector: %1</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>不明なオプション: %1</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>不明なコマンド: %1</translation>
    </message>
    <message>
        <source>--simulate and --port cannot be used together: the simulated boards take the ports&apos; place</source>
        <translation>--simulate と --port は同時に使えません: シミュレーションのボードがポートの代わりになります</translation>
    </message>
    <message>
        <source>no command drew a plot; %1 not written</source>
        <translation>プロットを描いたコマンドがないため、%1 は書き込んでいません</translation>
    </message>
    <message>
        <source>no spectrum was shown; %1 not written</source>
        <translation>表示したスペクトルがないため、%1 は書き込んでいません</translation>
    </message>
    <message>
        <source>waiting for the board...</source>
        <translation>ボードを待っています...</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>標準出力</translation>
    </message>
    <message>
        <source>standard error</source>
        <translation>標準エラー出力</translation>
    </message>
    <message>
        <source>simulated board: %1</source>
        <translation>シミュレーションのボード: %1</translation>
    </message>
    <message>
        <source>Notes (%1)</source>
        <translation>注記 (%1)</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>通信</translation>
    </message>
    <message>
        <source>Raw blocks...</source>
        <translation>受信ブロック (そのまま)...</translation>
    </message>
    <message>
        <source>The folder for real-K.bin and imag-K.bin</source>
        <translation>real-K.bin と imag-K.bin のフォルダ</translation>
    </message>
    <message>
        <source>Time (ms)</source>
        <translation>時刻 (ms)</translation>
    </message>
    <message>
        <source>Dir</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Bytes (hex)</source>
        <translation>バイト (16 進)</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>テキスト</translation>
    </message>
    <message>
        <source>Sent and received</source>
        <translation>送信と受信</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>受信</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>The view stands still; the log goes on</source>
        <translation>表示を止めます。記録は続きます</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>消去</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>保存...</translation>
    </message>
    <message>
        <source>Save the traffic</source>
        <translation>通信を保存</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>テキストファイル (*.txt)</translation>
    </message>
    <message>
        <source>the tone at %1 Hz is not coherent (%2 bin off bin %3); the nearest coherent frequency is %4 Hz, %5 cycles in 1024 samples</source>
        <translation>%1 Hz のトーンはコヒーレントではありません (ビン %3 から %2 ビンずれています)。最も近いコヒーレントな周波数は %4 Hz (1024 サンプルで %5 周期) です</translation>
    </message>
    <message>
        <source>--fundamental needs --measure</source>
        <translation>--fundamental には --measure が必要です</translation>
    </message>
    <message>
        <source>--measure needs abs or run N among the commands</source>
        <translation>--measure にはコマンドの中に abs か run N が必要です</translation>
    </message>
    <message>
        <source>Measurements</source>
        <translation>測定</translation>
    </message>
    <message>
        <source>Waterfall</source>
        <translation>ウォーターフォール</translation>
    </message>
    <message>
        <source>Fundamental</source>
        <translation>基本波</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>レベル</translation>
    </message>
    <message>
        <source>Noise floor</source>
        <translation>ノイズフロア</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>現在</translation>
    </message>
    <message>
        <source>Run mean</source>
        <translation>実行の平均</translation>
    </message>
    <message>
        <source>Run spread (±1 sd)</source>
        <translation>実行のばらつき (±1σ)</translation>
    </message>
    <message>
        <source>no spectrum yet</source>
        <translation>スペクトルがまだありません</translation>
    </message>
    <message>
        <source>No measurement: %1</source>
        <translation>測定なし: %1</translation>
    </message>
    <message>
        <source>H%1 at %2 Hz: %3 dBc</source>
        <translation>H%1 (%2 Hz): %3 dBc</translation>
    </message>
    <message>
        <source>Harmonics: %1</source>
        <translation>高調波: %1</translation>
    </message>
    <message>
        <source>Coherent: the tone sits on bin %1.</source>
        <translation>コヒーレント: トーンはビン %1 にあります。</translation>
    </message>
    <message>
        <source>Waterfall: the last %1 frames, newest at the top (%2 so far)</source>
        <translation>ウォーターフォール: 最新 %1 フレーム、新しいものが上 (これまで %2)</translation>
    </message>
    <message>
        <source>kHz</source>
        <translation>kHz</translation>
    </message>
    <message>
        <source>SNR %1 dB</source>
        <translation>SNR %1 dB</translation>
    </message>
    <message>
        <source>Time since the run&apos;s start (s)</source>
        <translation>測定開始からの時間 (s)</translation>
    </message>
    <message>
        <source>Fundamental %1 dBFS</source>
        <translation>基本波 %1 dBFS</translation>
    </message>
    <message>
        <source>searching %1 serial ports for the board</source>
        <translation>%1 個のシリアルポートでボードを探しています</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n stale byte(s) drained before the fetch, the first %2</source>
        <translation>
            <numerusform>%1: 取得の前に古いバイトを %n バイト読み捨てました。先頭: %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n trailing byte(s) drained after the block</source>
        <translation>
            <numerusform>%1: ブロックの後の余分なバイトを %n バイト読み捨てました</numerusform>
        </translation>
    </message>
    <message>
        <source>Test Input stopped: the board took no more input after %1 of %2 samples</source>
        <translation>Test Input を停止しました: ボードが %2 サンプル中 %1 サンプルで入力を受け付けなくなりました</translation>
    </message>
    <message>
        <source>--faults needs catalogue or all</source>
        <translation>--faults には catalogue または all が必要です</translation>
    </message>
    <message>
        <source>--cover needs a whole number of 1 or more</source>
        <translation>--cover には 1 以上の整数が必要です</translation>
    </message>
    <message>
        <source>--budget needs a number of seconds</source>
        <translation>--budget には秒数が必要です</translation>
    </message>
    <message>
        <source>--golden needs RUN or RUN:STEP, the numbers history and show print</source>
        <translation>--golden には RUN または RUN:STEP (history と show が表示する番号) が必要です</translation>
    </message>
    <message>
        <source>--limit needs a whole number of 1 or more</source>
        <translation>--limit には 1 以上の整数が必要です</translation>
    </message>
    <message>
        <source>%1 needs a run number</source>
        <translation>%1 には実行番号が必要です</translation>
    </message>
    <message>
        <source>%1 asks the results store: it takes no board commands</source>
        <translation>%1 は結果データベースへの問い合わせです: ボードのコマンドとは併用できません</translation>
    </message>
    <message>
        <source>serve takes no board commands and no --all: the clients give the commands</source>
        <translation>serve はボードのコマンドや --all と併用できません: コマンドはクライアントが送ります</translation>
    </message>
    <message>
        <source>--listen needs serve</source>
        <translation>--listen には serve が必要です</translation>
    </message>
    <message>
        <source>export needs --csv FILE</source>
        <translation>export には --csv FILE が必要です</translation>
    </message>
    <message>
        <source>--peaks needs abs among the commands</source>
        <translation>--peaks にはコマンドの中に abs が必要です</translation>
    </message>
    <message>
        <source>--average needs run N among the commands</source>
        <translation>--average にはコマンドの中に run N が必要です</translation>
    </message>
    <message>
        <source>--hold needs run N among the commands</source>
        <translation>--hold にはコマンドの中に run N が必要です</translation>
    </message>
    <message>
        <source>Live: frame %1, period %2 ms, %3 frames/s, %4 bad</source>
        <translation>ライブ: フレーム %1、周期 %2 ms、%3 フレーム/s、不良 %4</translation>
    </message>
    <message>
        <source>Quilvane spectrum</source>
        <translation>Quilvane スペクトル</translation>
    </message>
    <message>
        <source>Give up after a silence of</source>
        <translation>打ち切るまでの無応答時間</translation>
    </message>
    <message>
        <source>Give up after a total of</source>
        <translation>打ち切るまでの合計時間</translation>
    </message>
    <message>
        <source>History</source>
        <translation>履歴</translation>
    </message>
    <message>
        <source>serial or port</source>
        <translation>シリアル番号またはポート</translation>
    </message>
    <message>
        <source>any outcome</source>
        <translation>すべての結果</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>絞り込み</translation>
    </message>
    <message>
        <source>Board:</source>
        <translation>ボード:</translation>
    </message>
    <message>
        <source>Outcome:</source>
        <translation>結果:</translation>
    </message>
    <message>
        <source>Since:</source>
        <translation>この日以降:</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>開始時刻</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>ホスト</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>結果</translation>
    </message>
    <message>
        <source>Command line</source>
        <translation>コマンドライン</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>ステップ</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>コマンド</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>バイト数</translation>
    </message>
    <message>
        <source>Show beside the live one</source>
        <translation>ライブと並べて表示</translation>
    </message>
    <message>
        <source>Open in the panel</source>
        <translation>パネルで開く</translation>
    </message>
    <message>
        <source>Use as golden</source>
        <translation>ゴールデンにする</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>No results kept yet in %1</source>
        <translation>%1 にはまだ結果が保存されていません</translation>
    </message>
    <message>
        <source>unfinished</source>
        <translation>未完了</translation>
    </message>
    <message>
        <source>Choose a run first.</source>
        <translation>先に実行を選んでください。</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>読み込み中...</translation>
    </message>
    <message>
        <source>Results are not being kept: %1</source>
        <translation>結果を保存できていません: %1</translation>
    </message>
    <message>
        <source>History...</source>
        <translation>履歴...</translation>
    </message>
    <message>
        <source>Keep results</source>
        <translation>結果を保存</translation>
    </message>
    <message>
        <source>Remote control</source>
        <translation>リモート制御</translation>
    </message>
    <message>
        <source>Stored: %1</source>
        <translation>保存済み: %1</translation>
    </message>
    <message>
        <source>Showing the stored %1</source>
        <translation>保存済みの %1 を表示しています</translation>
    </message>
    <message>
        <source>Golden: %1; each fetched part is held against it</source>
        <translation>ゴールデン: %1。取得した各成分をこれと比べます</translation>
    </message>
    <message>
        <source>Golden %1 kept no %2 part</source>
        <translation>ゴールデン %1 には%2がありません</translation>
    </message>
    <message>
        <source>Golden %1: %2 matches</source>
        <translation>ゴールデン %1: %2は一致</translation>
    </message>
    <message>
        <source>Golden %1: %2 differs in %3 bins (%4)</source>
        <translation>ゴールデン %1: %2は %3 ビンで不一致 (%4)</translation>
    </message>
    <message>
        <source>Run refused: %1 is under way; cancel it or wait for it to end</source>
        <translation>開始できません: %1 の実行中です。キャンセルするか、終わるまで待ってください</translation>
    </message>
    <message>
        <source>Remote control off</source>
        <translation>リモート制御オフ</translation>
    </message>
    <message>
        <source>Remote control: cannot listen on 127.0.0.1:%1: %2</source>
        <translation>リモート制御: 127.0.0.1:%1 で待ち受けできません: %2</translation>
    </message>
    <message>
        <source>Remote control on 127.0.0.1:%1, %2 of %3 clients</source>
        <translation>リモート制御オン 127.0.0.1:%1、クライアント %2 / %3</translation>
    </message>
    <message>
        <source>no display (DISPLAY and WAYLAND_DISPLAY are not set): run quilvane-cli instead, or QT_QPA_PLATFORM=offscreen quilvane for a window no one sees</source>
        <translation>ディスプレイがありません (DISPLAY も WAYLAND_DISPLAY も設定されていません): 代わりに quilvane-cli を使うか、画面に出ないウィンドウで動かすなら QT_QPA_PLATFORM=offscreen quilvane としてください</translation>
    </message>
    <message>
        <source>cannot keep the run in %1: %2</source>
        <translation>実行を %1 に保存できません: %2</translation>
    </message>
    <message>
        <source>%1 needs --db or QUILVANE_DB</source>
        <translation>%1 には --db または QUILVANE_DB が必要です</translation>
    </message>
    <message>
        <source>no run %1</source>
        <translation>実行 %1 はありません</translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation>%1 で待ち受けできません: %2</translation>
    </message>
    <message>
        <source>warning: %1 is not a loopback address: whoever can reach it can drive the board</source>
        <translation>警告: %1 はループバックアドレスではありません: ここに接続できる人は誰でもボードを操作できます</translation>
    </message>
    <message>
        <source>a FIFO, not a file</source>
        <translation>ファイルではなく FIFO です</translation>
    </message>
    <message>
        <source>a device, not a file</source>
        <translation>ファイルではなくデバイスです</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>%1: larger than a sample file can be (1 MiB)</source>
        <translation>%1: サンプルファイルの上限 (1 MiB) を超えています</translation>
    </message>
    <message>
        <source>more than %1 values</source>
        <translation>値が %1 個を超えています</translation>
    </message>
    <message>
        <source>%1 is not a %2-digit binary value</source>
        <translation>%1 は %2 桁の 2 進数ではありません</translation>
    </message>
    <message>
        <source>the file ends after %1 of %2 values</source>
        <translation>%2 個の値のうち %1 個でファイルが終わっています</translation>
    </message>
    <message>
        <source>%1: no such device</source>
        <translation>%1: デバイスがありません</translation>
    </message>
    <message>
        <source>%1: in use by another program</source>
        <translation>%1: 別のプログラムが使用中です</translation>
    </message>
    <message>
        <source>%1: cannot be opened</source>
        <translation>%1: 開けません</translation>
    </message>
    <message>
        <source>%1: permission denied; the device belongs to the group %2: add your account to it (sudo usermod -aG %2 $USER) and log in again</source>
        <translation>%1: アクセス権がありません。デバイスはグループ %2 に属しています: アカウントをこのグループに加え (sudo usermod -aG %2 $USER)、ログインし直してください</translation>
    </message>
    <message>
        <source>%1: permission denied</source>
        <translation>%1: アクセス権がありません</translation>
    </message>
    <message numerus="yes">
        <source>identification reply: %n byte(s) before the id: %1</source>
        <translation>
            <numerusform>識別応答: ID の前に %n バイト: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n record(s) with digits that are not upper-case hex, bins %2</source>
        <translation>
            <numerusform>%1: 大文字の16進数でない桁を含むレコードが %n 件、ビン %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n record(s) whose fifth byte is not a carriage return, bins %2</source>
        <translation>
            <numerusform>%1: 5 バイト目が復帰文字でないレコードが %n 件、ビン %2</numerusform>
        </translation>
    </message>
    <message>
        <source>Click: marker A · Shift+click: marker B · drag: zoom · wheel: zoom in frequency · +/−: zoom · middle drag, arrows: pan · Home, double click: full view</source>
        <translation>クリック: マーカー A · Shift+クリック: マーカー B · ドラッグ: 拡大 · ホイール: 周波数方向に拡大縮小 · +/−: 拡大縮小 · 中ボタンドラッグ、矢印キー: 移動 · Home、ダブルクリック: 全体表示</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation>詳しくは &apos;%1 --help&apos; を見てください。</translation>
    </message>
    <message>
        <source>Run</source>
        <comment>a stored run&apos;s number</comment>
        <translation>実行</translation>
    </message>
    <message>
        <source>Live run stopped after frame %1, %2 bad</source>
        <translation>ライブ停止: フレーム %1 まで、不良 %2</translation>
    </message>
    <message>
        <source>Live run stopped before its first frame</source>
        <translation>ライブ停止: フレームなし</translation>
    </message>
    <message>
        <source>Live: waiting for the first frame</source>
        <translation>ライブ: 最初のフレームを待っています</translation>
    </message>
    <message>
        <source>pass</source>
        <translation>合格</translation>
    </message>
    <message>
        <source>fail</source>
        <translation>不合格</translation>
    </message>
    <message>
        <source>board lost on %1</source>
        <translation>%1 のボードを見失いました</translation>
    </message>
    <message>
        <source>%1 board lost on %2</source>
        <translation>%1 %2 のボードを見失いました</translation>
    </message>
    <message>
        <source>board back on %1</source>
        <translation>%1 のボードが戻りました</translation>
    </message>
    <message>
        <source>%1, back at %2</source>
        <translation>%1 (%2 に復帰)</translation>
    </message>
    <message>
        <source>--tolerance needs a number of LSB from 0 to 65535</source>
        <translation>--tolerance には 0 から 65535 までの LSB の数が必要です</translation>
    </message>
    <message>
        <source>--fundamental needs a frequency in the measured band, %1 Hz (bin %2) to %3 Hz (bin %4)</source>
        <translation>--fundamental には測定帯域内の周波数が必要です: %1 Hz (ビン %2) から %3 Hz (ビン %4) まで</translation>
    </message>
    <message>
        <source>--since needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, 2026-12-17T10:00:00+01:00</source>
        <translation>--since には ISO 8601 の日付または日時が必要です: 2026-12-17、2026-12-17T10:00、2026-12-17T10:00:00+01:00</translation>
    </message>
    <message>
        <source>--tolerance needs selftest among the commands, or --golden</source>
        <translation>--tolerance にはコマンドの selftest か、--golden が必要です</translation>
    </message>
    <message>
        <source>%1 needs selftest-plan among the commands</source>
        <translation>%1 にはコマンドの selftest-plan が必要です</translation>
    </message>
    <message>
        <source>--repeat needs board commands to repeat</source>
        <translation>--repeat には繰り返すボードのコマンドが必要です</translation>
    </message>
    <message>
        <source>--limit needs history</source>
        <translation>--limit には history が必要です</translation>
    </message>
    <message>
        <source>--golden-partial needs --golden</source>
        <translation>--golden-partial には --golden が必要です</translation>
    </message>
    <message numerus="yes">
        <source>Searching %n port(s)...</source>
        <translation>
            <numerusform>%n 個のポートを探しています...</numerusform>
        </translation>
    </message>
    <message>
        <source>the real part was not fetched</source>
        <translation>実部を取得していません</translation>
    </message>
    <message>
        <source>bin %1 of the real part is not a value</source>
        <translation>実部のビン %1 が数値ではありません</translation>
    </message>
    <message>
        <source>bins %1-%2 of the real part did not arrive</source>
        <translation>実部のビン %1-%2 が届いていません</translation>
    </message>
    <message>
        <source>the imaginary part was not fetched</source>
        <translation>虚部を取得していません</translation>
    </message>
    <message>
        <source>bin %1 of the imaginary part is not a value</source>
        <translation>虚部のビン %1 が数値ではありません</translation>
    </message>
    <message>
        <source>bins %1-%2 of the imaginary part did not arrive</source>
        <translation>虚部のビン %1-%2 が届いていません</translation>
    </message>
    <message>
        <source>the spectrum has fewer than 512 bins</source>
        <translation>スペクトルのビンが 512 個に足りません</translation>
    </message>
    <message>
        <source>bin %1 did not arrive</source>
        <translation>ビン %1 が届いていません</translation>
    </message>
    <message>
        <source>nothing at the fundamental, bin %1</source>
        <translation>基本波 (ビン %1) に信号がありません</translation>
    </message>
    <message>
        <source>passed</source>
        <comment>a step&apos;s outcome</comment>
        <translation>合格</translation>
    </message>
    <message>
        <source>failed</source>
        <comment>a step&apos;s outcome</comment>
        <translation>不合格</translation>
    </message>
    <message>
        <source>error</source>
        <comment>a step&apos;s outcome</comment>
        <translation>エラー</translation>
    </message>
    <message>
        <source>cut</source>
        <comment>a step&apos;s outcome</comment>
        <translation>中断</translation>
    </message>
    <message>
        <source>skipped</source>
        <comment>a step&apos;s outcome</comment>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>%1; %2 — from %3 — test mode</source>
        <translation>%1、%2 — %3 から — テストモード</translation>
    </message>
    <message>
        <source>%1; %2 — from %3</source>
        <translation>%1、%2 — %3 から</translation>
    </message>
    <message>
        <source>%1  —  serial %2</source>
        <translation>%1  —  シリアル番号 %2</translation>
    </message>
    <message>
        <source>%1  (the board)</source>
        <translation>%1  (ボード)</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>ビット</translation>
    </message>
    <message>
        <source>run %1 step %2</source>
        <translation>実行 %1 のステップ %2</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Board</source>
        <translation>ボード(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>ツール(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>Manual pages...</source>
        <translation>マニュアルページ...</translation>
    </message>
    <message>
        <source>Manual pages: man quilvane, man quilvane-cli, man quilvane-board-sim</source>
        <translation>マニュアルページ: man quilvane, man quilvane-cli, man quilvane-board-sim</translation>
    </message>
    <message>
        <source>--dut names one board: %1 boards were found, each kept under its own serial number</source>
        <translation>--dut は 1 台のボードを指す: %1 台のボードが見つかったので、各ボードはそれぞれのシリアル番号で記録する</translation>
    </message>
    <message>
        <source>usage: quilvane-cli [--port PATH]... [--simulate [N]] [--data DIR] [--png FILE] [--csv FILE]
                    [--all] [--report FILE] [--json FILE] [--repeat N]
                    [--peaks N] [--mismatches] [--measure [--fundamental HZ]] [--limits FILE]
                    [--dut SERIAL] [--station NAME] [--operator NAME]
                    [--average N|exp:ALPHA] [--hold max|min]
                    [--wait-board SECONDS] [--reconnect] [--fetch-idle MS] [--fetch-timeout MS]
                    [--vectors LIST] [--tolerance LSB] [--diagnose] [--trace FILE] [--raw DIR]
                    [--db DB [--golden RUN[:STEP]]] COMMAND...
       quilvane-cli [--faults catalogue|all] [--vectors LIST] [--diagnose] selftest-matrix
       quilvane-cli [--faults catalogue|all] [--cover K] [--budget SECONDS] [--diagnose] selftest-plan
       quilvane-cli --write-vector NAME DIR
       quilvane-cli --db DB history [--board SERIAL|PORT] [--failed] [--since DATE] [--limit N]
       quilvane-cli --db DB show RUN | export RUN --csv FILE
       quilvane-cli --db DB yield [--since DATE] [--until DATE] [--station NAME] [--limits NAME]
                    [--json FILE]
       quilvane-cli --db DB trend MEASUREMENT [--since DATE] [--until DATE] [--station NAME]
                    [--limits NAME] --png FILE|--svg FILE [--histogram]
       quilvane-cli [--port PATH]... [--simulate] [--data DIR] [--listen ADDR:PORT] serve
COMMAND: test-input | normal-input | fft | real | imag | abs | run N | selftest |
         selftest-matrix | selftest-plan
  --port PATH   probe only this serial device (repeatable, in the order given)
  --simulate [N]  use N built-in simulated boards (1)
  --data DIR    the folder of FixedIn.txt, ram_0_real.txt, ram_0_imag.txt
  --all         run the commands on every board found, all at once; lines
                start with the board&apos;s port; --png/--csv get the port&apos;s name
  --report FILE a JUnit XML report; --json FILE the same as JSON
  --repeat N    the command list N times on each board, then a summary
  --png FILE    write the plot after the last command that draws, as the suffix
                says: .png (also with none), .bmp, .jpg
  --csv FILE    write the last spectrum shown: bin, frequency_hz, the value shown,
                re, im, mag, dbfs (and expected_re, expected_im, mismatch in test mode)
  --peaks N     after abs, the N largest peaks of the magnitude
  --mismatches  after each verification, one line per mismatching bin
  --measure     after abs and each frame of a run, SNR, SINAD, THD, SFDR and ENOB
                of the largest tone in bins 2-511 (a run ends with their spread)
  --fundamental HZ  with --measure or --limits, the tone in the bin nearest HZ
  --limits FILE the measured figures held against a limits file (JSON); a figure
                outside its limits fails the step, one in its marginal band passes
  --dut SERIAL  the unit under test (the port&apos;s USB serial number)
  --station NAME, --operator NAME  the station (the host name) and the operator;
                the three are kept with every run and in every report
  --average N   a live run averages the power of the last N frames (2-256);
  --average exp:ALPHA  or exponentially, ALPHA the newest frame&apos;s weight (0-1]
  --hold max|min  a live run keeps the largest or smallest magnitude (repeatable)
  --wait-board SECONDS  with no board found, watch for one that long
  --reconnect   a live run waits for a lost board to come back and goes on
  --fetch-idle MS, --fetch-timeout MS  the fetch wait&apos;s bounds (2000, 10000)
  --vectors LIST  the self-test&apos;s vectors, comma-separated (default: the battery);
                quick (the default) and full name whole batteries
  --faults catalogue|all  the faults of the matrix and the plan (catalogue)
  --diagnose    selftest: the faults of --faults (all) that explain what the board
                returned; selftest-matrix: whether that names each fault; selftest-plan:
                vectors that also tell apart every two faults some vector can
  --cover K     the plan catches each fault with K vectors at least (2)
  --budget SECONDS  the plan stops before its board time passes this
  --tolerance LSB a vector within this many LSB of the exact DFT passes too;
                with --golden, a bin within this many LSB of the golden one
  --trace FILE  every write and read burst on the lines as it happens, a line each:
                T_MS DIR PORT HEX (DIR &gt; sent, &lt; received); - for standard error
  --raw DIR     each fetched block as received into DIR/real-K.bin, DIR/imag-K.bin
                (K counts the fetches of that part from 1)
  --write-vector NAME DIR  write the sample files of a vector and its model&apos;s
                result into DIR, and stop
  --db DB       keep every step of the run in a results store: an SQLite file, or
                postgresql://USER@HOST[:PORT]/DB (default: $QUILVANE_DB)
  --golden RUN[:STEP]  compare each fetched part bin by bin with the spectrum that
                run kept (at that step, or its last) in the store
  --golden-partial  with --golden, compare the bins of a kept part that came
                short (otherwise such a golden spectrum is refused)
history: the runs kept, newest first, one line each (--board SERIAL|PORT,
         --failed, --since DATE, --limit N); show RUN: its steps;
         export RUN --csv FILE: its last stored spectrum
yield: boards tested, passed first time, passed after retest and failed, the
         causes of failure and each limited figure&apos;s mean, sd and Cpk, over the
         runs that started from --since DATE and before --until DATE, of
         --station NAME and under the limits named --limits NAME (see docs/yield.md)
trend MEASUREMENT: the figure of each measured step over time with its limits,
         as --png FILE or --svg FILE; --histogram: its values&apos; histogram
selftest-matrix: the battery against every firmware fault of the simulator, in the
         process, a row per fault (--json FILE: the same as JSON); the vectors of
         the full battery unless --vectors says otherwise
selftest-plan: vectors chosen from a pool by greedy set cover, most catches per
         second of board time, in the process; a line per vector and the plan
run N: N frames of fft, real, imag and abs on the A/D input, one line each;
run 0: until SIGINT or SIGTERM.
serve: the board as a SCPI instrument on TCP until SIGINT or SIGTERM; prints
         &apos;listening on ADDR:PORT&apos; once the port is open (see docs/scpi.md)
  --listen ADDR:PORT  where serve listens (127.0.0.1:5025; port 0: any free one)
  -h, --help    this text; --version  the version and the board id it looks for
With no COMMAND, searches for the board and prints its port.
Exit status:
   0  done, and every verification matched
   1  a verification did not match
   2  no board found, or a board went away and did not come back
   3  a fetch ended without a full block
  64  usage error
  66  a sample or reference file could not be read
  69  serve could not listen on its address and port
  74  an output file could not be written (checked before the board is searched)
With --all, the worst over the boards (2, 3, 66, 1, 74, 0).
</source>
        <translation>使用法: quilvane-cli [--port PATH]... [--simulate [N]] [--data DIR] [--png FILE] [--csv FILE]
                     [--all] [--report FILE] [--json FILE] [--repeat N]
                     [--peaks N] [--mismatches] [--measure [--fundamental HZ]] [--limits FILE]
                     [--dut SERIAL] [--station NAME] [--operator NAME]
                     [--average N|exp:ALPHA] [--hold max|min]
                     [--wait-board SECONDS] [--reconnect] [--fetch-idle MS] [--fetch-timeout MS]
                     [--vectors LIST] [--tolerance LSB] [--diagnose] [--trace FILE] [--raw DIR]
                     [--db DB [--golden RUN[:STEP]]] COMMAND...
        quilvane-cli [--faults catalogue|all] [--vectors LIST] [--diagnose] selftest-matrix
        quilvane-cli [--faults catalogue|all] [--cover K] [--budget SECONDS] [--diagnose] selftest-plan
        quilvane-cli --write-vector NAME DIR
        quilvane-cli --db DB history [--board SERIAL|PORT] [--failed] [--since DATE] [--limit N]
        quilvane-cli --db DB show RUN | export RUN --csv FILE
        quilvane-cli --db DB yield [--since DATE] [--until DATE] [--station NAME] [--limits NAME]
                     [--json FILE]
        quilvane-cli --db DB trend MEASUREMENT [--since DATE] [--until DATE] [--station NAME]
                     [--limits NAME] --png FILE|--svg FILE [--histogram]
        quilvane-cli [--port PATH]... [--simulate] [--data DIR] [--listen ADDR:PORT] serve
COMMAND: test-input | normal-input | fft | real | imag | abs | run N | selftest |
         selftest-matrix | selftest-plan
  --port PATH   このシリアルデバイスだけを調べる (繰り返し可、指定した順に)
  --simulate [N]  内蔵のシミュレーションのボードを N 台使う (既定: 1)
  --data DIR    FixedIn.txt、ram_0_real.txt、ram_0_imag.txt のフォルダ
  --all         見つかったすべてのボードで同時にコマンドを実行する。各行は
                ボードのポートで始まり、--png/--csv のファイル名にはポート名が付く
  --report FILE JUnit XML のレポート。--json FILE は同じ内容を JSON で
  --repeat N    各ボードでコマンド列を N 回繰り返し、最後に集計を出す
  --png FILE    最後に描画したコマンドのプロットを、拡張子の示す形式で書き出す:
                .png (拡張子なしも)、.bmp、.jpg
  --csv FILE    最後に表示したスペクトルを書き出す: bin, frequency_hz, 表示した値,
                re, im, mag, dbfs (テストモードでは expected_re, expected_im, mismatch も)
  --peaks N     abs の後に、振幅の上位 N 個のピーク
  --mismatches  各照合の後に、不一致のビンを 1 行ずつ
  --measure     abs の後とライブ測定の各フレームで、ビン 2-511 の最大のトーンの
                SNR、SINAD、THD、SFDR、ENOB (ライブ測定の最後にそのばらつき)
  --fundamental HZ  --measure か --limits で、HZ に最も近いビンのトーンを測る
  --limits FILE 測定値を限界値ファイル (JSON) と照らし合わせる。限界を外れた値は
                そのステップを不合格に、マージン帯の値は合格のまま注記する
  --dut SERIAL  試験対象のユニット (既定: ポートの USB シリアル番号)
  --station NAME, --operator NAME  ステーション (既定: ホスト名) と作業者。
                この 3 つはすべての実行とすべてのレポートに残る
  --average N   ライブ測定で直近 N フレームの電力を平均する (2-256)。
  --average exp:ALPHA  または指数平均。ALPHA は最新フレームの重み (0-1]
  --hold max|min  ライブ測定で振幅の最大値または最小値を保持する (繰り返し可)
  --wait-board SECONDS  ボードが見つからないとき、その秒数だけ現れるのを待つ
  --reconnect   ライブ測定中に見失ったボードが戻るのを待って続ける
  --fetch-idle MS, --fetch-timeout MS  受信の待ち時間の上限 (既定: 2000, 10000)
  --vectors LIST  セルフテストのベクトル、カンマ区切り (既定: バッテリー)。
                quick (既定) と full はバッテリー全体を指す
  --faults catalogue|all  マトリクスとプランで使う故障 (既定: catalogue)
  --diagnose    selftest: ボードの返した結果を説明する --faults の故障 (既定: all)。
                selftest-matrix: それで各故障を言い当てられるか。selftest-plan:
                いずれかのベクトルで区別できる故障の組をすべて区別するベクトル
  --cover K     プランは各故障を少なくとも K 個のベクトルで検出する (既定: 2)
  --budget SECONDS  プランはボード時間がこの秒数を超える前に打ち切る
  --tolerance LSB 厳密な DFT との差がこの LSB 以内のベクトルも合格とする。
                --golden では、ゴールデンとの差がこの LSB 以内のビンも一致とする
  --trace FILE  シリアル回線での書き込み・読み込みのバーストを発生順に 1 行ずつ:
                T_MS DIR PORT HEX (DIR は &gt; 送信、&lt; 受信)。- で標準エラー出力
  --raw DIR     取得した各ブロックを受信したまま DIR/real-K.bin、DIR/imag-K.bin に
                (K はその成分の取得回数、1 から)
  --write-vector NAME DIR  ベクトルのサンプルファイルとそのモデルの結果を
                DIR に書き出して終了する
  --db DB       実行の各ステップを結果データベースに保存する: SQLite ファイル、
                または postgresql://USER@HOST[:PORT]/DB (既定: $QUILVANE_DB)
  --golden RUN[:STEP]  取得した各成分を、その実行がデータベースに保存した
                スペクトル (そのステップ、なければ最後) とビンごとに比べる
  --golden-partial  --golden で、保存した成分が途中までしか届いていなくても
                届いたビンを比べる (指定しなければそのゴールデンは使わない)
history: 保存した実行を新しい順に 1 行ずつ (--board SERIAL|PORT,
         --failed, --since DATE, --limit N)。show RUN: その各ステップ。
         export RUN --csv FILE: 最後に保存したスペクトル
selftest-matrix: シミュレータのすべてのファームウェア故障に対するバッテリーを
         プロセス内で実行、故障ごとに 1 行 (--json FILE: 同じ内容を JSON で)。
         --vectors の指定がなければ full バッテリーのベクトル
selftest-plan: 貪欲法の集合被覆でプールから選んだベクトル (ボード時間 1 秒
         あたりの検出数の多い順)、プロセス内で実行。ベクトルごとに 1 行とプラン
yield: 試験したボード、初回合格、再試験で合格、不合格の数、不合格の原因、
         限界値のある各測定値の平均、標準偏差、Cpk。--since DATE から --until DATE
         の前までに始まり、--station NAME の、--limits NAME という名前の限界値で
         判定した実行が対象 (docs/yield.md を参照)
trend MEASUREMENT: 測定した各ステップの値の推移を限界値とともに --png FILE か
         --svg FILE に描く。--histogram: 値のヒストグラム
run N: A/D 入力で fft、real、imag、abs を N フレーム、それぞれ 1 行ずつ。
run 0: SIGINT か SIGTERM まで。
serve: ボードを TCP 上の SCPI 測定器として SIGINT か SIGTERM まで提供する。
         ポートを開くと &apos;listening on ADDR:PORT&apos; を 1 回出力する (docs/scpi.md を参照)
  --listen ADDR:PORT  serve の待ち受け先 (既定: 127.0.0.1:5025。0 番は空きポート)
  -h, --help    この説明。--version  バージョンと、探すボードの ID
COMMAND がなければ、ボードを探してそのポートを出力する。
終了ステータス:
   0  完了し、すべての照合が一致した
   1  照合が一致しなかった
   2  ボードが見つからない、またはボードが消えて戻らなかった
   3  取得がブロックを最後まで受信せずに終わった
  64  使用法の誤り
  66  サンプルファイルまたは参照ファイルを読めなかった
  69  serve がそのアドレスとポートで待ち受けできなかった
  74  出力ファイルに書き込めなかった (ボードを探す前に確認する)
--all では、全ボードのうち最も悪い値 (悪い順に 2, 3, 66, 1, 74, 0)。
</translation>
    </message>
    <message>
        <source>--until needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, 2026-12-17T10:00:00+01:00</source>
        <translation>--until には ISO 8601 の日付か時刻が必要です: 2026-12-17、2026-12-17T10:00、2026-12-17T10:00:00+01:00</translation>
    </message>
    <message>
        <source>trend: unknown measurement %1 (one of %2)</source>
        <translation>trend: 不明な測定値 %1 (%2 のいずれか)</translation>
    </message>
    <message>
        <source>--limits needs abs or run N among the commands</source>
        <translation>--limits にはコマンドの中に abs か run N が必要です</translation>
    </message>
    <message>
        <source>--diagnose needs selftest, selftest-matrix or selftest-plan among the commands</source>
        <translation>--diagnose にはコマンドの中に selftest、selftest-matrix か selftest-plan が必要です</translation>
    </message>
    <message>
        <source>--until needs yield or trend</source>
        <translation>--until には yield か trend が必要です</translation>
    </message>
    <message>
        <source>trend needs --png FILE or --svg FILE, one of them</source>
        <translation>trend には --png FILE か --svg FILE のどちらか一方が必要です</translation>
    </message>
    <message>
        <source>%1 needs trend</source>
        <translation>%1 には trend が必要です</translation>
    </message>
    <message>
        <source>Limits file...</source>
        <translation>限界値ファイル...</translation>
    </message>
    <message>
        <source>No limits</source>
        <translation>限界値なし</translation>
    </message>
    <message>
        <source>Cannot use the limits %1</source>
        <translation>限界値を使えません: %1</translation>
    </message>
    <message>
        <source>Limits: %1, version %2</source>
        <translation>限界値: %1、バージョン %2</translation>
    </message>
    <message>
        <source>Limits (*.json)</source>
        <translation>限界値 (*.json)</translation>
    </message>
    <message>
        <source>Diagnose a failure</source>
        <translation>不合格を診断する</translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation>診断</translation>
    </message>
    <message>
        <source>Diagnosing...</source>
        <translation>診断中...</translation>
    </message>
    <message>
        <source>Passed first time</source>
        <translation>初回合格</translation>
    </message>
    <message>
        <source>Passed after retest</source>
        <translation>再試験で合格</translation>
    </message>
    <message>
        <source>Failed</source>
        <comment>boards whose last run failed</comment>
        <translation>不合格</translation>
    </message>
    <message>
        <source>Runs</source>
        <comment>the tab of the stored runs</comment>
        <translation>実行</translation>
    </message>
    <message>
        <source>Yield</source>
        <translation>歩留まり</translation>
    </message>
    <message>
        <source>Until:</source>
        <translation>この日より前:</translation>
    </message>
    <message>
        <source>Station:</source>
        <translation>ステーション:</translation>
    </message>
    <message>
        <source>any station</source>
        <translation>すべてのステーション</translation>
    </message>
    <message>
        <source>Limits:</source>
        <translation>限界値:</translation>
    </message>
    <message>
        <source>any limits&apos; name</source>
        <translation>すべての限界値の名前</translation>
    </message>
    <message>
        <source>Boards and runs</source>
        <translation>ボードと実行</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>数</translation>
    </message>
    <message>
        <source>Retested board</source>
        <translation>再試験したボード</translation>
    </message>
    <message>
        <source>Runs</source>
        <comment>a count of runs</comment>
        <translation>実行数</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>結果</translation>
    </message>
    <message>
        <source>Cause</source>
        <translation>原因</translation>
    </message>
    <message>
        <source>Share of the failed runs</source>
        <translation>不合格の実行に占める割合</translation>
    </message>
    <message>
        <source>Figure</source>
        <translation>測定値</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>限界値</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>SD</source>
        <comment>standard deviation</comment>
        <translation>標準偏差</translation>
    </message>
    <message>
        <source>Outside</source>
        <translation>限界外</translation>
    </message>
    <message>
        <source>Marginal</source>
        <translation>マージン内</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>ヒストグラム</translation>
    </message>
    <message>
        <source>Trend of:</source>
        <translation>推移:</translation>
    </message>
    <message>
        <source>Boards tested</source>
        <translation>試験したボード</translation>
    </message>
    <message>
        <source>First-pass yield</source>
        <translation>初回歩留まり</translation>
    </message>
    <message>
        <source>Final yield</source>
        <translation>最終歩留まり</translation>
    </message>
    <message>
        <source>Retests (runs)</source>
        <translation>再試験 (実行数)</translation>
    </message>
    <message>
        <source>Retested boards</source>
        <translation>再試験したボード数</translation>
    </message>
    <message>
        <source>Failed runs</source>
        <translation>不合格の実行</translation>
    </message>
    <message>
        <source>Runs without a DUT</source>
        <translation>DUT のない実行</translation>
    </message>
    <message>
        <source>%1 histogram</source>
        <translation>%1 のヒストグラム</translation>
    </message>
    <message>
        <source>%1 trend</source>
        <translation>%1 の推移</translation>
    </message>
    <message>
        <source>started</source>
        <comment>a trend&apos;s time axis</comment>
        <translation>開始時刻</translation>
    </message>
    <message>
        <source>marginal band</source>
        <translation>マージン帯</translation>
    </message>
    <message>
        <source>low limit</source>
        <translation>下限</translation>
    </message>
    <message>
        <source>high limit</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>marginal</source>
        <comment>a figure&apos;s outcome</comment>
        <translation>マージン内</translation>
    </message>
    <message>
        <source>no limits</source>
        <comment>a figure without limits</comment>
        <translation>限界値なし</translation>
    </message>
    <message>
        <source>steps</source>
        <comment>a histogram&apos;s count</comment>
        <translation>ステップ数</translation>
    </message>
</context>
</TS>
