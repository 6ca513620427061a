#!/usr/bin/env bash
# Creates a small demo music library for the bundled catalogue service: twenty short songs
# synthesised with sox (mp3, ogg, wav, flac), tagged with invented titles, singers, genres
# and years spread over every chart theme, and .lrc lyrics beside some of them.
# Usage: make-demo-library.sh DIR [PATH-TO-tamboro-catalogue]
# The catalogue binary writes the tags (its --tag mode); it is looked up, in this order, as the
# second argument, $TAMBORO_CATALOGUE, on PATH, or in a build folder of this checkout.
# Running it again on a finished library does nothing.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 DIR [PATH-TO-tamboro-catalogue]" >&2; exit 2; }
dir=$1
marker=$dir/.tamboro-demo-library
if [ -f "$marker" ]; then
    echo "demo library already in $dir"
    exit 0
fi

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${2:-${TAMBORO_CATALOGUE:-}}
if [ -z "$tool" ]; then
    tool=$(command -v tamboro-catalogue || true)
fi
if [ -z "$tool" ]; then
    tool=$(ls -t "$root"/build*/server/tamboro-catalogue 2>/dev/null | head -n 1 || true)
fi
[ -n "$tool" ] && [ -x "$tool" ] || { echo "tamboro-catalogue not found; build it first" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is needed (apt-get install sox libsox-fmt-mp3)" >&2; exit 1; }

mp3=mp3
# Without libsox-fmt-mp3 sox cannot write mp3; ogg keeps the library complete.
sox -h | grep -q ' mp3 ' || { mp3=ogg; echo "sox cannot write mp3 here; using ogg" >&2; }

mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# song FILE-STEM EXT WAVE NOTE-SECONDS "NOTES" TITLE SINGER GENRE YEAR
song() {
    local stem=$1 ext=$2 wave=$3 len=$4 notes=$5 title=$6 singer=$7 genre=$8 year=$9
    local args=() first=1 note
    for note in $notes; do
        [ $first -eq 1 ] || args+=(:)
        args+=(synth "$len" "$wave" "$note")
        first=0
    done
    local out="$dir/$stem.$ext"
    mkdir -p "$(dirname "$out")"
    sox -q -n -r 44100 -c 2 "$work/raw.wav" "${args[@]}"
    sox -q "$work/raw.wav" "$out" gain -n -6 fade t 0.02 -0 0.3
    "$tool" --tag "$out" "$title" "$singer" "$genre" "$year"
}

# lyrics FILE-STEM, lines on stdin
lyrics() { cat >"$dir/$1.lrc"; }

song "民谣/青瓦巷的风铃" "$mp3" pluck 0.5 "E4 G4 A4 G4 E4 D4 C4 D4 E4 G4" \
    "青瓦巷的风铃" "苏晚舟" "民谣" 2003
lyrics "民谣/青瓦巷的风铃" <<'LRC'
[ti:青瓦巷的风铃]
[ar:苏晚舟]
[00:00.00]青瓦巷口 风铃轻响
[00:01.50]旧信纸上 写着月光
[00:03.00]你说等到 雨停的时候
[00:04.20]我们再走 那条小巷
LRC
song "Copper Lanterns" "$mp3" square 0.35 "A3 C4 E4 A4 G4 E4 D4 C4 A3 E4 A4 A4" \
    "Copper Lanterns" "Orla Venn" "Rock" 1987
lyrics "Copper Lanterns" <<'LRC'
[00:00.00]Copper lanterns on the line
[00:01.40]Burning slow and burning fine
[00:02.80]Hold the light until the morning
[00:03.80]Copper lanterns, yours and mine
LRC
song "对唱/纸船与灯塔" "$mp3" sine 0.45 "C4 E4 G4 C5 B4 G4 A4 F4 G4 E4 C4" \
    "纸船与灯塔" "陆行川 & 林栖" "对唱" 2016
lyrics "对唱/纸船与灯塔" <<'LRC'
[00:00.00]男:我折一只纸船 送你到海边
[00:01.80]女:我点一盏灯塔 照你回家的路
[00:03.40]合:风再大 也不走散
LRC
song "民乐/竹影听泉" ogg triangle 0.6 "D4 E4 G4 A4 B4 A4 G4 E4 D4" \
    "竹影听泉" "闻溪乐坊" "中国民乐" 1996
song "Harbor of Small Hours" flac sine 0.8 "F4 A4 C5 A4 G4 E4 F4" \
    "Harbor of Small Hours" "Tessaly Marsh" "Easy Listening" 2011
song "星河小夜曲" "$mp3" sine 0.7 "G4 B4 D5 B4 C5 A4 G4 D4" \
    "星河小夜曲" "顾芷" "轻音乐" 2019
lyrics "星河小夜曲" <<'LRC'
[00:00.00](纯音乐,请欣赏)
[00:02.80]星河流过窗台
[00:04.90]夜色温柔地停下来
LRC
song "儿歌/小熊的雨靴" wav square 0.3 "C5 C5 G5 G5 A5 A5 G5 F5 F5 E5 E5 D5 D5 C5" \
    "小熊的雨靴" "豆芽合唱团" "儿歌" 2014
lyrics "儿歌/小熊的雨靴" <<'LRC'
[00:00.00]小熊穿上红雨靴
[00:01.20]啪嗒啪嗒踩水坑
[00:02.40]一二三 跳一跳
[00:03.60]彩虹出来笑盈盈
LRC
song "茶馆里的笑声" "$mp3" triangle 0.25 "C4 D4 C4 D4 E4 C4 E4 G4 E4 C4 D4 C4 G3 C4" \
    "茶馆里的笑声" "老周 & 小贺" "相声" 1985
song "Neon Tidepool" "$mp3" square 0.2 "A2 A3 A2 A3 C3 C4 C3 C4 E3 E4 E3 E4 G3 G4 G3 G4 A2 A3 A2 A3" \
    "Neon Tidepool" "Kestrel Vale" "Dance" 2023
song "电子/霓虹节拍" ogg sawtooth 0.25 "E3 E4 B3 E4 G3 G4 D4 G4 A3 A4 E4 A4 B3 B4" \
    "霓虹节拍" "夜航电台" "Electronic" 2024
song "Glass Orchard" "$mp3" sine 0.6 "D4 F4 A4 D5 C5 A4 Bb4 G4 A4" \
    "Glass Orchard" "Wren Adler & Calder Mott" "Soundtrack" 2008
lyrics "Glass Orchard" <<'LRC'
[00:00.00]Walking through the glass orchard
[00:01.80]Every branch a silver wire
[00:03.60]Say my name before it shatters
[00:04.80]Say it once and say it higher
LRC
song "影视/长街旧影" "$mp3" triangle 0.7 "A3 C4 E4 D4 C4 B3 A3 E4" \
    "长街旧影" "沈暮" "影视原声" 1992
song "日韩/さくら坂の手紙" "$mp3" pluck 0.4 "E5 D5 B4 A4 B4 D5 E5 G5 E5 D5 B4" \
    "さくら坂の手紙" "遥野ミオ" "J-Pop" 2018
lyrics "日韩/さくら坂の手紙" <<'LRC'
[00:00.00]さくら坂で 手紙をひらく
[00:01.60]春の風が 名前をよぶ
[00:03.20]また会えるよ きっと
LRC
song "日韩/별빛 정류장" ogg sine 0.4 "C5 E5 G5 E5 F5 A5 G5 E5 D5 C5" \
    "별빛 정류장" "하늘결" "K-Pop" 2021
song "摇滚/铁轨上的少年" "$mp3" sawtooth 0.3 "E3 E3 G3 A3 E3 E3 D3 E3 B3 A3 G3 E3" \
    "铁轨上的少年" "回声公路乐队" "摇滚" 2005
song "Paper Kites at Dawn" wav pluck 0.5 "G3 B3 D4 G4 D4 B3 C4 E4 G4" \
    "Paper Kites at Dawn" "Juniper Hale" "Folk" 1978
song "老唱机" "$mp3" triangle 0.55 "F4 A4 C5 F5 E5 C5 D5 Bb4 A4 F4" \
    "老唱机" "白露" "怀旧" 1982
lyrics "老唱机" <<'LRC'
[00:00.00]老唱机转啊转
[00:01.60]转出那年的夏天
[00:03.30]你的笑在黑胶里
[00:04.50]一圈又一圈
LRC
song "民谣/操场边的吉他" flac pluck 0.45 "C4 G4 E4 G4 A3 E4 C4 E4 F3 C4 A3 C4 G3 D4" \
    "操场边的吉他" "木棉树下" "校园民谣" 1998
lyrics "民谣/操场边的吉他" <<'LRC'
[00:00.00]操场边 那把旧吉他
[00:01.80]弹着我们 没说完的话
[00:03.60]毕业那天 风很大
[00:05.00]吹散了 白衬衫上的名字
LRC
song "摇滚/Velvet Static" "$mp3" square 0.3 "D3 D3 F3 G3 D3 D3 C3 D3 A3 G3 F3 D3 D3 D3" \
    "Velvet Static" "The Lowmoor Band" "Rock" 2022
# No title tag: the service lists this one under its file name.
song "无名的歌" "$mp3" sine 0.5 "C4 D4 E4 F4 G4 F4 E4 D4" \
    "" "" "Pop" 2020

date -u +"%Y-%m-%dT%H:%M:%SZ" >"$marker"
echo "demo library ready in $dir"
