<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Quilvane</name>
    <message>
        <source>Live run stopped: three frames in a row ended without a full block.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live run stopped: the line to the board was lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>実部</source>
        <translation>real part</translation>
    </message>
    <message>
        <source>虚部</source>
        <translation>imaginary part</translation>
    </message>
    <message>
        <source>ターゲットが接続されていません。 <byte value="xd"/>
</source>
        <translation>The target is not connected. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットとの接続が切れました。 <byte value="xd"/>
</source>
        <translation>The connection to the target was lost. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットから応答がありませんでした。 <byte value="xd"/>
</source>
        <translation>The target did not answer. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットからの応答が時間内に終わりませんでした。 <byte value="xd"/>
</source>
        <translation>The target&apos;s answer did not end in time. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>ターゲットからの応答が途中で止まりました。 <byte value="xd"/>
</source>
        <translation>The target&apos;s answer stopped part way. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>バージョン情報 Quilvane(&amp;A)...</source>
        <translation>&amp;About Quilvane...</translation>
    </message>
    <message>
        <source>バージョン情報 Quilvane</source>
        <translation>About Quilvane</translation>
    </message>
    <message>
        <source>ターゲットが見つかりません。 <byte value="xd"/>
以下を試してください。 <byte value="xd"/>
<byte value="xd"/>
(1)USBの接続を確認する。  <byte value="xd"/>
(2)ﾃﾞﾊﾞｲｽﾄﾞﾗｲﾊﾞがｲﾝｽﾄｰﾙされているか確認。 <byte value="xd"/>
(3)ﾀｰｹﾞｯﾄにTarnwellﾌﾟﾛｼﾞｪｸﾄが書き込まれているか確認。 <byte value="xd"/>
</source>
        <translation>Target not found. <byte value="xd"/>
Please try the following. <byte value="xd"/>
<byte value="xd"/>
(1) Check the USB connection.  <byte value="xd"/>
(2) Check that the device driver is installed. <byte value="xd"/>
(3) Check that the Tarnwell project is written to the target. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 not fetched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 at %2, %3 of %4 bins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mismatch marks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All 1024 bins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home or a double click</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chart as PNG...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chart as SVG...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SVG images (*.svg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spectrum as CSV...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The values as tab-separated text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cursor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click: marker A · Shift+click: marker B · drag: zoom · wheel, +/−: zoom · middle drag, arrows: pan · Home, double click: full view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A live spectrum of the A/D input (F5)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linear average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exponential average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average of the magnitude, by power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Min hold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clears the average and the holds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Largest peaks of the magnitude (bins 1-511):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peaks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mismatches (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No spectrum fetched yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Real</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> — from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> — test mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interpolated (Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level (counts)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level (dBFS)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Difference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>imag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>real</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magnitude</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expected real</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expected imag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency (kHz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mismatch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Counts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  —  serial </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  (the board)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial ports (the one chosen is probed and used if it is the board):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No serial ports.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetch wait</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give up after no byte for</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give up after in all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run / Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Analysis panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect to...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetch wait...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self-test...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>閉じる(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>No board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; waiting for the board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self-test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vectors:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tolerance:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bit-exact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mismatches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Largest error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SNR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the vectors and press Start.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vector %1 of %2 (%3): sample line %4 of 1024, about %5 min %6 s left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>incomplete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>within tolerance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 vectors passed in %3 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board lost: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: no board answered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Input cancelled: %1 of %2 samples sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>スペクトル(%1)を最後まで受信できませんでした。 <byte value="xd"/>
</source>
        <translation>The spectrum (%1) was not received in full. <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>受信: %1 / %2 バイト <byte value="xd"/>
</source>
        <translation>Received: %1 / %2 bytes <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1が見つかりません。</source>
        <translation>%1 not found.</translation>
    </message>
    <message>
        <source>The settings file %1 could not be read; it was set aside as %2 and the defaults are used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of FixedIn.txt, ram_0_real.txt and ram_0_imag.txt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings reset to the defaults</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
